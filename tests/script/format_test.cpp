// Every kind of command, formatted and read back, is the same command: what the recorder
// writes is what the reader takes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "scene.hpp"
#include "script/format.hpp"
#include "script/read.hpp"

namespace {

TraceCommand command(TraceCommand::Kind kind, uint32_t steps = 0, int a = 0, int b = 0, float x = 0,
                     float y = 0, float px = 0, float py = 0) {
    TraceCommand c;
    c.kind = kind, c.steps = steps;
    using Kind = TraceCommand::Kind;
    if (kind == Kind::Motion) c.x = a, c.y = b;
    if (kind == Kind::Button) c.button = a, c.state = b;
    if (kind == Kind::Window) c.width = a, c.height = b;
    c.values[0] = x, c.values[1] = y, c.values[2] = px, c.values[3] = py;
    return c;
}

TEST(ScriptFormat, EveryCommandReadsBackAsItself) {
    using Kind = TraceCommand::Kind;
    struct Case {
        TraceCommand command;
        const char* line;  // the expected text, or null where only the round trip matters
    };
    const Case cases[] = {
        {command(Kind::Nothing), ""},
        {command(Kind::Step, 0), "step 0"},
        {command(Kind::Step, UINT32_MAX), "step 4294967295"},
        {command(Kind::Motion, 0, -17, 523), "motion -17 523"},
        {command(Kind::Motion, 0, INT_MIN, INT_MAX), nullptr},
        {command(Kind::Button, 0, 2, 1), "button 2 1"},
        {command(Kind::Window, 0, 1, 1000000), "window 1 1000000"},
        {command(Kind::Restart), "restart"},
        {command(Kind::Reset), "reset"},
        {command(Kind::Add, 0, 0, 0, 0, 50, 3, 50), "add 0 50 3 50"},
        {command(Kind::Add, 0, 0, 0, 0.1f, -1e-38f, 49.9999962f, 1e-45f), nullptr},
        {command(Kind::Add, 0, 0, 0, -0.0f, 1e6f, -999999.94f, 99.99f), nullptr},
        {command(Kind::Dump), "dump"},
        {command(Kind::Digest), "digest"},
    };
    for (const Case& c : cases) {
        const std::string line = formatTraceCommand(c.command);
        SCOPED_TRACE(line);
        if (c.line != nullptr) {
            EXPECT_EQ(line, c.line);
        }
        TraceCommand back;
        std::string why;
        ASSERT_TRUE(readTraceLine(line, back, why)) << why;
        EXPECT_EQ(back.kind, c.command.kind);
        EXPECT_EQ(back.steps, c.command.steps);
        EXPECT_EQ(back.x, c.command.x);
        EXPECT_EQ(back.y, c.command.y);
        EXPECT_EQ(back.button, c.command.button);
        EXPECT_EQ(back.state, c.command.state);
        EXPECT_EQ(back.width, c.command.width);
        EXPECT_EQ(back.height, c.command.height);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(bitsOf(back.values[k]), bitsOf(c.command.values[k])) << "value " << k;
    }
}

// Every number the formatter writes reads back to the same float, in every place of the one
// command that carries them (add): floats of every exponent the reader takes (to 1,000,000
// either way), by their bits from a fixed generator (about half of all floats need nine
// significant digits), and the edges.
TEST(ScriptFormat, EveryFloatReadsBackToItsBits) {
    std::vector<float> floats = {0.0f,     -0.0f, 1e-45f,      -1e-45f, 1.17549435e-38f,
                                 1e6f,     -1e6f, 999999.938f, 0.1f,    49.9999962f,
                                 1.0f / 3, 2e-7f, 65504.0f};
    uint32_t state = 12345;
    while (floats.size() < 4000) {
        state = state * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &state, sizeof value);
        if (std::isfinite(value) && std::fabs(value) <= 1e6f) floats.push_back(value);
    }
    int wrong = 0;
    for (int place = 0; place < 4; ++place) {
        for (const float value : floats) {
            TraceCommand c = command(TraceCommand::Kind::Add, 0, 0, 0, 1, 2, 3, 4);
            c.values[place] = value;
            const std::string line = formatTraceCommand(c);
            TraceCommand back;
            std::string why;
            if (!readTraceLine(line, back, why) || bitsOf(back.values[place]) != bitsOf(value)) {
                if (++wrong <= 5) ADD_FAILURE() << "place " << place << ": " << line << " " << why;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// A long random session through the trace script: drags with every button, presses without
// motion, both buttons at once, pointer positions far outside the window. The liquid must stay
// whole: 501 particles, every dumped value finite, every corrected position near the basin.
// PLIVORA_SOAK_STEPS sets the length (default 20000; scripts/soak.sh runs a long one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "scene_random.hpp"
#include "script/read.hpp"
#include "script/run.hpp"

namespace {

long soakSteps() {
    const char* text = std::getenv("PLIVORA_SOAK_STEPS");
    return text ? std::atol(text) : 20000;
}

// One random input line: mostly drags inside the window, some far outside, some presses.
std::string randomInput(SceneRandom& random) {
    std::ostringstream line;
    const int kind = random.below(10);
    if (kind < 6) {
        line << "motion " << random.between(-20, 520) << " " << random.between(-20, 520);
    } else if (kind == 6) {
        line << "motion " << random.between(-2000000000, 2000000000) << " "
             << random.between(-2000000000, 2000000000);
    } else {
        line << "button " << random.below(3) << " " << random.below(2);  // press or release
    }
    return line.str();
}

struct DumpCheck {
    size_t particles = 0;
    std::string firstFault;
};

DumpCheck checkDump(const std::string& dump) {
    DumpCheck check;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        ++check.particles;
        std::istringstream fields(line);
        double index, values[12], neighbours;
        fields >> index;
        for (double& v : values)
            fields >> v;
        fields >> neighbours;
        if (!fields && check.firstFault.empty()) check.firstFault = "unreadable: " + line;
        bool finite = true;
        for (const double v : values)
            finite = finite && std::isfinite(v);
        const double prevX = values[2], prevY = values[3];
        const bool nearBasin = prevX >= -55 && prevX <= 55 && prevY >= -5 && prevY <= 105;
        if ((!finite || !nearBasin) && check.firstFault.empty()) check.firstFault = line;
    }
    return check;
}

TEST(Soak, RandomStirringKeepsTheLiquidWhole) {
    const long steps = soakSteps();
    SceneRandom random{20261222};
    startTrace();
    std::string out, why;
    long done = 0, dumps = 0, inputs = 0;
    while (done < steps) {
        const int inputsNow = random.below(4);
        for (int k = 0; k < inputsNow; ++k, ++inputs) {
            ASSERT_TRUE(runTraceLine(randomInput(random), out, why)) << why;
        }
        const int chunk = random.between(1, 60);
        ASSERT_TRUE(runTraceLine("step " + std::to_string(chunk), out, why)) << why;
        done += chunk;
        if (random.below(20) == 0 || done >= steps) {
            out.clear();
            ASSERT_TRUE(runTraceLine("dump", out, why)) << why;
            const DumpCheck check = checkDump(out);
            ++dumps;
            ASSERT_EQ(check.particles, 501u) << "after " << done << " steps";
            ASSERT_EQ(check.firstFault, "") << "after " << done << " steps";
        }
    }
    RecordProperty("steps", std::to_string(done));
    RecordProperty("inputs", std::to_string(inputs));
    std::printf("soaked %ld steps, %ld inputs, %ld dumps checked\n", done, inputs, dumps);
}

}  // namespace

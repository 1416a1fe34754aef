// libFuzzer target: arbitrary bytes as a trace script. Every line goes through the script
// reader, and what it accepts is carried out, as the trace tool would, up to the first line it
// refuses. Steps and stores are capped so that the fuzzer explores rather than waits: a step
// line runs at most a few steps, an input at most eight, and an add beyond the cap is
// read but not carried out.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/store.hpp"
#include "script/read.hpp"
#include "script/run.hpp"

namespace {

constexpr uint32_t kStepsPerLine = 2;
constexpr uint32_t kStepsPerInput = 8;
constexpr size_t kParticlesAtMost = 1000;
// Far outside the basin, yet within reach of what a few steps can do to coordinates of up to
// 1000000: a particle beyond it, or any value that is not finite, is a fault.
constexpr float kGenerousBox = 1e7f;

bool finite(float value) {
    return std::isfinite(value);
}

// Every value of the store finite, every particle in the box.
void checkStore() {
    for (const Particle& p : particles) {
        for (const float v : {p.x, p.y, p.prevX, p.prevY, p.velX, p.velY, p.dispX, p.dispY,
                              p.density, p.nearDensity, p.pressure, p.nearPressure})
            if (!finite(v)) __builtin_trap();
        for (const float v : {p.x, p.y, p.prevX, p.prevY})
            if (std::fabs(v) > kGenerousBox) __builtin_trap();
        for (const Neighbor& n : p.neighbors)
            if (!finite(n.dist) || !finite(n.q) || !finite(n.q2)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    startTrace();
    uint32_t stepsLeft = kStepsPerInput;
    std::string out, why;
    forEachTraceLine(script, [&](size_t lineNumber, std::string_view line) {
        TraceCommand command;
        if (!readTraceLine(line, command, why)) {
            out = traceLineError("fuzz", "input", lineNumber, line, why);  // any bytes at all
            return false;
        }
        if (command.kind == TraceCommand::Kind::Step) {
            command.steps = std::min({command.steps, kStepsPerLine, stepsLeft});
            stepsLeft -= command.steps;
        }
        if (command.kind == TraceCommand::Kind::Add && particles.size() >= kParticlesAtMost)
            return true;
        out.clear();
        runTraceCommand(command, out);
        checkStore();
        return true;
    });
    return 0;
}

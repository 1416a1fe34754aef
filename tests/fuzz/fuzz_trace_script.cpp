// libFuzzer target: arbitrary bytes as a trace script. Every line goes through the script
// reader, and what it accepts is carried out, as the trace tool would, up to the first line it
// refuses. Steps and stores are capped so that the fuzzer explores rather than waits: a step
// line runs at most a few steps, an input at most eight, and an add beyond the cap is
// read but not carried out.
#include <algorithm>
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
        return true;
    });
    return 0;
}

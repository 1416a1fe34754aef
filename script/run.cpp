#include "script/run.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/constants.hpp"
#include "model/digest.hpp"
#include "model/store.hpp"
#include "script/read.hpp"
#include "sim/pointer.hpp"
#include "sim/scene.hpp"
#include "sim/step.hpp"

namespace {

void appendDump(std::string& out) {
    char buffer[512];
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const Particle& p = particles[k];
        const int length = std::snprintf(
            buffer, sizeof buffer,
            "%zu %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %zu\n", k, double{p.x},
            double{p.y}, double{p.prevX}, double{p.prevY}, double{p.velX}, double{p.velY},
            double{p.dispX}, double{p.dispY}, double{p.density}, double{p.nearDensity},
            double{p.pressure}, double{p.nearPressure}, p.neighbors.size());
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

// The window that `motion` lines map through.
int traceWidth = kStartWindowSize, traceHeight = kStartWindowSize;

}  // namespace

void startTrace() {
    restartScene();
    traceWidth = traceHeight = kStartWindowSize;
}

std::string digestLine() {
    char line[32];
    std::snprintf(line, sizeof line, "digest 0x%016llx\n",
                  static_cast<unsigned long long>(stateDigest(particles)));
    return line;
}

void runTraceCommand(const TraceCommand& command, std::string& out) {
    using Kind = TraceCommand::Kind;
    switch (command.kind) {
        case Kind::Nothing:
            return;
        case Kind::Step:
            for (uint32_t k = 0; k < command.steps; ++k)
                stepParticles();
            return;
        case Kind::Motion:
            movePointer(command.x, command.y, traceWidth, traceHeight);
            return;
        case Kind::Button:
            pressButton(command.button, command.state == kButtonDown);
            return;
        case Kind::Window:
            traceWidth = command.width;
            traceHeight = command.height;
            return;
        case Kind::Restart:
            restartScene();  // the window keeps its size
            return;
        case Kind::Reset:
            particles.clear();
            return;
        case Kind::Add: {
            const float* v = command.values;
            particles.push_back(particleAt(v[0], v[1], v[2], v[3]));
            return;
        }
        case Kind::Dump:
            appendDump(out);
            return;
        case Kind::Digest:
            out += digestLine();
            return;
    }
}

bool runTraceLine(std::string_view line, std::string& out, std::string& why) {
    TraceCommand command;
    if (!readTraceLine(line, command, why)) return false;
    runTraceCommand(command, out);
    return true;
}

int runTraceScript(std::string_view script, const std::function<void(std::string_view)>& print,
                   std::string& err) {
    startTrace();
    int status = 0;
    std::string out, why;
    forEachTraceLine(script, [&](std::size_t lineNumber, std::string_view line) {
        out.clear();
        const bool ok = runTraceLine(line, out, why);
        print(out);  // what a line printed stays printed
        if (ok) return true;
        err += traceLineError("plivora-trace", "", lineNumber, line, why);
        status = 2;
        return false;
    });
    return status;
}

int runTraceScript(std::string_view script, std::string& out, std::string& err) {
    return runTraceScript(
        script, [&out](std::string_view text) { out += text; }, err);
}

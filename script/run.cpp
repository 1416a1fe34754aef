#include "script/run.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/constants.hpp"
#include "model/digest.hpp"
#include "model/store.hpp"
#include "script/gate.hpp"
#include "script/read.hpp"
#include "script/read_file.hpp"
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

void traceWindow(int& width, int& height) {
    width = traceWidth, height = traceHeight;
}

void setTraceWindow(int width, int height) {
    traceWidth = width, traceHeight = height;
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

int runTraceInput(std::FILE* in, std::string_view name, std::string_view file,
                  const TracePrint& print, std::string& err) {
    startTrace();
    LineReader reader;
    reader.in = in;
    std::string line, out, why;
    std::uint64_t where = 0;
    for (std::size_t lineNumber = 1;; ++lineNumber) {
        switch (readLine(reader, line, where)) {
            case LineRead::End:
                return 0;
            case LineRead::Failed:
                err += "plivora-trace: cannot read " + std::string(name) + ": " +
                       std::strerror(errno) + "\n";
                return 2;
            case LineRead::Binary:
                err += "plivora-trace: " + binaryDataMessage(name, where) + "\n";
                return 2;
            case LineRead::TooLong:
                err += traceLineError("plivora-trace", file, lineNumber, line, kLineTooLongReason);
                return 2;
            case LineRead::Line:
                break;
        }
        out.clear();
        bool ran = false;
        try {
            ran = runTraceLine(line, out, why);
        } catch (const std::bad_alloc&) {
            print(out);  // what a line printed stays printed, also when memory ran out
            err += outOfMemoryMessage("plivora-trace", lineNumber) + "\n";
            return 1;
        }
        print(out);
        if (!ran) {
            err += traceLineError("plivora-trace", file, lineNumber, line, why);
            return 2;
        }
    }
}

int runTraceScript(std::string_view script, const TracePrint& print, std::string& err) {
    if (script.empty()) {  // a stream in memory cannot be empty
        startTrace();
        return 0;
    }
    std::FILE* in = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
    if (in == nullptr) throw std::bad_alloc();
    const int status = runTraceInput(in, "standard input", "", print, err);
    std::fclose(in);
    return status;
}

int runTraceScript(std::string_view script, std::string& out, std::string& err) {
    return runTraceScript(
        script, [&out](std::string_view text) { out += text; }, err);
}

/*
 * Plays a trace script by reading a line, parsing it into a command and running that command's
 * table row, which is handed the window kept here and a buffer to print into. Scripts held in
 * memory are opened as streams, so they go through the same loop as a file does. The scene and the
 * window outlive a run, so the loop resets both first, while the one-line functions carry on from
 * whatever state they find.
 */
#include "script/run.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "script/commands.hpp"
#include "script/gate.hpp"
#include "script/read.hpp"
#include "script/read_file.hpp"
#include "sim/scene.hpp"

namespace {

// The window that `motion` lines map through.
TraceRunState traceWindow{kStartWindowSize, kStartWindowSize};

}  // namespace

void startTrace() {
    restartScene();
    traceWindow = {kStartWindowSize, kStartWindowSize};
}

void traceWindowSize(int& width, int& height) {
    width = traceWindow.width, height = traceWindow.height;
}

void setTraceWindowSize(int width, int height) {
    traceWindow = {width, height};
}

void runTraceCommand(const TraceCommand& command, std::string& out) {
    // A kind with no row in the table does nothing and prints nothing.
    if (const TraceCommandRow* row = traceCommandOf(command.kind))
        row->run(command, traceWindow, out);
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
    // The count moves on only after a line has run, so a message raised at the third line says 3.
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
                // Leaves the switch only; the line is carried out below.
                break;
        }
        // Emptied for each line, or earlier output would be printed again.
        out.clear();
        bool ran = false;
        try {
            ran = runTraceLine(line, out, why);
        } catch (const std::bad_alloc&) {
            print(out);  // what a line printed stays printed, also when memory ran out
            err += outOfMemoryMessage("plivora-trace", lineNumber) + "\n";
            return 1;
        }
        // A refused line has run no command, so this hands on empty text.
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
    // Mode "r" never writes through the cast pointer, and the explicit size means the view needs
    // no closing NUL.
    std::FILE* in = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
    if (in == nullptr) throw std::bad_alloc();
    const int status = runTraceInput(in, "standard input", "", print, err);
    std::fclose(in);
    return status;
}

// Appends to `out`, keeping what it already held.
int runTraceScript(std::string_view script, std::string& out, std::string& err) {
    return runTraceScript(
        script, [&out](std::string_view text) { out += text; }, err);
}

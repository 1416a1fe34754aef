/*
 * Steps are only counted as they are taken; the count turns into step lines once a second has
 * passed, when an input arrives or when the caller asks. The state is shared by the whole file, so
 * one recording runs at a time. startRecorder comes first, since it sets where the lines go.
 */
#include "session/recorder.hpp"

#include <algorithm>

#include "model/constants.hpp"
#include "script/format.hpp"

namespace {

constexpr std::chrono::seconds kStepLineEvery{1};

uint64_t stepsSinceLine = 0;  // steps taken since the last line written
RecorderClock::time_point stepsWritten;
int writtenWidth = kStartWindowSize, writtenHeight = kStartWindowSize;
RecorderLines writeLine = nullptr;

bool writeCommand(const TraceCommand& command, std::string& problem) {
    return writeLine(formatTraceCommand(command), problem);
}

// The steps since the last line, in as many lines as one line's count needs.
bool writeSteps(std::string& problem) {
    while (stepsSinceLine > 0) {
        TraceCommand step;
        step.kind = TraceCommand::Kind::Step;
        // One line holds at most 4294967295 steps: a count of 4294967300 gives a line of that
        // many, then one of 5.
        step.steps = static_cast<uint32_t>(std::min<uint64_t>(stepsSinceLine, UINT32_MAX));
        if (!writeCommand(step, problem)) return false;
        // Taken off after the line is accepted, so steps whose line failed still count as
        // unwritten.
        stepsSinceLine -= step.steps;
    }
    return true;
}

}  // namespace

void startRecorder(RecorderClock::time_point now, RecorderLines lines, int width, int height) {
    writeLine = lines;
    stepsSinceLine = 0;
    stepsWritten = now;
    writtenWidth = width, writtenHeight = height;
}

bool recordStep(RecorderClock::time_point now, std::string& problem) {
    ++stepsSinceLine;
    if (now - stepsWritten < kStepLineEvery) return true;
    // Only this restarts the second; steps written before an input leave it running.
    stepsWritten = now;
    return writeSteps(problem);
}

bool recordInput(const TraceCommand& input, int width, int height, std::string& problem) {
    if (!writeSteps(problem)) return false;
    if (width != writtenWidth || height != writtenHeight) {
        TraceCommand window;
        window.kind = TraceCommand::Kind::Window;
        window.width = width, window.height = height;
        if (!writeCommand(window, problem)) return false;
        writtenWidth = width, writtenHeight = height;
    }
    return writeCommand(input, problem);
}

bool writeRecorderSteps(std::string& problem) {
    return writeSteps(problem);
}

bool finishRecorder(std::string& problem) {
    TraceCommand digest;
    digest.kind = TraceCommand::Kind::Digest;
    // No digest line follows steps that could not be written.
    return writeSteps(problem) && writeCommand(digest, problem);
}

#include "session/record_session.hpp"

#include "script/run.hpp"

namespace {

void (*onStop)(const std::string&) = nullptr;
WindowSize sizeNow = nullptr;
bool stopped = false;
bool paused = false;  // no steps, while inputs are still recorded
std::string stoppedDigest;

constexpr char kKeptFirstLine[] =
    "# recorded by plivora in the browser: plivora-trace or plivora-replay play it back\n";
std::string kept;
std::string keptFile;

// A line that could not be kept ends the recording: what went before is the session, and it
// ends exactly where the liquid is now.
void stopUnless(bool written, const std::string& problem) {
    if (written || stopped) return;
    stopped = true;
    stoppedDigest = digestLine();
    if (onStop) onStop(problem);
}

}  // namespace

void startRecordingSession(RecorderLines lines, void (*stoppedBy)(const std::string& problem),
                           WindowSize size) {
    onStop = stoppedBy, sizeNow = size;
    stopped = false, paused = false, stoppedDigest.clear();
    kept = kKeptFirstLine;
    startRecorder(RecorderClock::now(), lines);
}

void recordFrameStep() {
    if (paused) return;
    std::string printed;  // a step prints nothing
    runTraceCommand({.kind = TraceCommand::Kind::Step, .steps = 1}, printed);
    std::string problem;
    if (!stopped) stopUnless(recordStep(RecorderClock::now(), problem), problem);
}

bool recordingPaused() {
    return paused;
}

void pauseRecording(bool pause) {
    paused = pause;
}

void recordAndCarryOut(const TraceCommand& input) {
    int width = 0, height = 0;
    sizeNow(width, height);
    // Recorded before it acts, so that a refused one leaves the state the session ends in.
    if (!stopped) {
        std::string problem;
        stopUnless(recordInput(input, width, height, problem), problem);
    }
    // Then carried out as a replay carries out the lines written: the window's size, which
    // the motion maps through, and the input itself.
    std::string printed;  // an input prints nothing
    runTraceCommand({.kind = TraceCommand::Kind::Window, .width = width, .height = height},
                    printed);
    runTraceCommand(input, printed);
}

void recordMotion(int x, int y) {
    recordAndCarryOut({.kind = TraceCommand::Kind::Motion, .x = x, .y = y});
}

void recordButton(int button, int state, int, int) {
    recordAndCarryOut({.kind = TraceCommand::Kind::Button, .button = button, .state = state});
}

bool recordingStopped() {
    return stopped;
}

std::string recordingDigest() {
    return stopped ? stoppedDigest : digestLine();
}

bool keepSessionLine(const std::string& line, std::string& problem) {
    const bool steps = line.rfind("step ", 0) == 0;
    if (!steps && kept.size() + line.size() + 1 > kLongestKeptSession) {
        problem = "the recording has reached its bound";
        return false;
    }
    kept += line;
    kept += '\n';
    return true;
}

const std::string& keptSessionFile() {
    std::string problem;
    if (!stopped) writeRecorderSteps(problem);
    keptFile = kept + "digest\n";
    return keptFile;
}

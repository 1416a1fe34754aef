#include "session/record_session.hpp"

#include "script/player.hpp"
#include "script/read.hpp"
#include "script/run.hpp"
#include "script/timeline.hpp"

namespace {

void (*onStop)(const std::string&) = nullptr;
WindowSize sizeNow = nullptr;
bool stopped = false;
bool paused = false;  // no steps, while inputs are still recorded
std::string stoppedDigest;
uint64_t steps = 0;         // taken so far, those of the session it went on from included
uint64_t stoppedSteps = 0;  // where it stopped
RecorderLines linesTo = nullptr;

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
    stoppedSteps = steps;
    if (onStop) onStop(problem);
}

}  // namespace

void startRecordingSession(RecorderLines lines, void (*stoppedBy)(const std::string& problem),
                           WindowSize size) {
    onStop = stoppedBy, sizeNow = size, linesTo = lines;
    stopped = false, paused = false, stoppedDigest.clear();
    steps = stoppedSteps = 0;
    kept = kKeptFirstLine;
    clearTimeline();
    startRecorder(RecorderClock::now(), lines);
}

void continueRecordingSession(const std::string& start, uint64_t stepsBefore) {
    kept = start;
    steps = stepsBefore;
    int width = 0, height = 0;
    traceWindowSize(width, height);
    startRecorder(RecorderClock::now(), linesTo, width, height);
}

uint64_t recordedSteps() {
    return stopped ? stoppedSteps : steps;
}

namespace {

// The comment lines a session starts with, which say where it came from.
std::string leadingComments(const std::string& session) {
    std::size_t offset = 0, end = 0;
    while (offset < session.size()) {
        TraceCommand command;
        std::string why;
        if (!readTraceLine(nextTraceLine(session, offset), command, why) ||
            command.kind != TraceCommand::Kind::Nothing)
            break;
        end = offset;
    }
    return session.substr(0, end);
}

}  // namespace

uint64_t rewindRecording(uint64_t back) {
    std::string problem;
    if (!stopped) writeRecorderSteps(problem);  // the page's memory always takes step lines
    const uint64_t total = recordedSteps();
    const uint64_t target = back < total ? total - back : 0;
    // The session is a script: played back from its snapshots, taken as it was recorded.
    Timeline snapshots = std::move(timeline);
    std::string error;
    loadPlayback(kept, "", "", error);  // its own lines: they read
    timeline = std::move(snapshots);
    placeSnapshots();
    seekPlayback(target);
    kept = target == 0 ? leadingComments(kept) : scriptPlayedSoFar();
    playback = Playback{};
    dropSnapshotsAfter(target);
    forgetPlaces();
    stopped = false, stoppedDigest.clear();
    steps = stoppedSteps = target;
    int width = 0, height = 0;
    traceWindowSize(width, height);
    startRecorder(RecorderClock::now(), linesTo, width, height);
    return target;
}

void recordFrameStep() {
    if (paused) return;
    std::string printed;  // a step prints nothing
    runTraceCommand({.kind = TraceCommand::Kind::Step, .steps = 1}, printed);
    noteLiveStep(++steps);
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

// The replay page's program: plivora-replay in the browser. The page hands it a script; it
// checks every line first, then plays it as plivora-replay does (session/replay_session.hpp), and
// then goes on live. The page reads the state it shows as one record, replayState().
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "app/draw.hpp"
#include "app/glut.hpp"
#include "app/window.hpp"
#include "script/gate.hpp"
#include "script/player.hpp"
#include "script/run.hpp"
#include "script/timeline.hpp"
#include "session/record_session.hpp"
#include "session/replay_session.hpp"

// `text` as a JSON string: quotes, backslashes and control characters escaped.
static std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\', quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

static KeptOutput printed;      // what dump and digest lines printed, up to kKeptOutput
static std::string failure;     // why the script stopped, until the page stops it or loads anew
static bool looping = false;    // an embedded page's: the session again once it has ended
static double loads = 0;        // sessions loaded so far: what follows the session, not its size
static std::string shownAs;     // the loaded session's name, as its messages show it
static bool takenOver = false;  // recording live from where the replay stood, as the live page does
static uint64_t takenAt = 0;    // the step it was taken over at

static void keepPrinted(const std::string& out) {
    keepOutput(printed, out);
}

static void keepFailure(const std::string& message) {
    printed = KeptOutput{};
    failure = message;
}

// Nothing plays, and what the last script printed is freed with it.
static void stopPlaying() {
    stopReplay();
    takenOver = false;
    printed = KeptOutput{};
    failure.clear();
}

// As fast as GLUT calls it, a frame's steps each time; the frame is drawn once at the
// browser's next frame (program_pre.js), and not at all while nothing plays: no script, or paused.
static void stepSimulation() {
    if (takenOver) {
        if (!recordingPaused()) recordFrameStep(), glutPostRedisplay();
        return;
    }
    const bool seeking = seekUnderWay();
    if (looping && !seeking && !replayPaused() && playback.stepsInScript > 0 && playbackEnded())
        rewindPlayback();  // the digest it ended in stays
    const bool changes = playback.loaded && !replayPaused() && !seeking;
    replayFrame();
    if (changes || (seeking && !seekUnderWay())) glutPostRedisplay();  // played, or landed
}

extern "C" {

// The script's bytes, and the name its messages give it: a file's, shown quoted, or with
// `quoted` 0 words of the page's own such as "the link". "" when it plays, else the message.
// Whatever played before stops either way.
EMSCRIPTEN_KEEPALIVE const char* replayLoad(const char* bytes, int length, const char* name,
                                            int quoted) {
    static std::string error;
    error.clear();
    stopPlaying();
    glutPostRedisplay();  // the block, and the script's first frame, loaded or not
    const std::string shown = quoted ? shownName(name, true) : std::string(name);
    try {
        const std::string_view text(bytes, static_cast<std::size_t>(length));
        if (!admitWholeScript(text, "plivora-trace", shown, error) ||
            !loadReplay(std::string(text), shown, error)) {
            stopPlaying();
            return error.c_str();
        }
        shownAs = shown;
        ++loads;
    } catch (const std::bad_alloc&) {
        stopPlaying();
        error = "plivora-trace: out of memory reading " + shown;
        return error.c_str();
    }
    return "";
}

// Stops what plays, for a load that failed before its bytes came.
EMSCRIPTEN_KEEPALIVE void replayStop() {
    stopPlaying();
    glutPostRedisplay();  // the block as it starts
}

// The refusal of a script over kLargestWholeScript bytes (named as replayLoad names it), and
// that size, for the page's own checks before and while it reads one.
EMSCRIPTEN_KEEPALIVE const char* replayTooLarge(const char* name, int quoted) {
    static std::string message;
    message = "plivora-trace: " + tooLargeMessage(quoted ? shownName(name, true) : name);
    return message.c_str();
}

EMSCRIPTEN_KEEPALIVE double replayLargest() {
    return static_cast<double>(kLargestWholeScript);
}

// A name as the page's messages show it: quoted, nothing in it that acts or reorders.
EMSCRIPTEN_KEEPALIVE const char* replayShownName(const char* name) {
    static std::string shown;
    shown = shownName(name, true);
    return shown.c_str();
}

// After a take-over, as the live page's pause: no steps, while inputs are still recorded.
EMSCRIPTEN_KEEPALIVE void replayTogglePause() {
    if (takenOver)
        pauseRecording(!recordingPaused());
    else
        pauseReplay(!replayPaused());
}

// One step while paused; after a take-over, a recorded one.
EMSCRIPTEN_KEEPALIVE void replayStepOnce() {
    if (!takenOver)
        stepReplayOnce();
    else if (recordingPaused())
        pauseRecording(false), recordFrameStep(), pauseRecording(true);
    glutPostRedisplay();
}

// The script again from its start; after a take-over, as the live page's restart: a restart
// line in the session, then the block.
EMSCRIPTEN_KEEPALIVE void replayRestart() {
    if (takenOver)
        recordAndCarryOut({.kind = TraceCommand::Kind::Restart});
    else
        restartReplay();
    glutPostRedisplay();
}

// The state after `step` of the script's steps, exactly as the trace tool has it there
// (paused or playing as it was; the lines skipped print nothing): "" or why not, in words.
// Made at once where the snapshots reach (the replay plays ahead between frames); past them
// it is under way (replayState's seeking) and lands a few frames later, the page answered
// meanwhile; a seek asked for then replaces it.
EMSCRIPTEN_KEEPALIVE const char* replaySeek(double step) {
    static std::string refusal;
    if (takenOver)
        refusal = "the replay has been taken over";
    else if (!playback.loaded)
        refusal = "no session is loaded";
    else if (!(step >= 0) || step != static_cast<double>(static_cast<uint64_t>(step)))
        refusal = "a step is a whole number from 0 to " + std::to_string(playback.stepsInScript);
    else
        refusal = requestSeek(static_cast<uint64_t>(step));
    glutPostRedisplay();
    return refusal.c_str();
}

// Take over: from the state shown the liquid goes live and is recorded as on the live page,
// the session starting with the script up to this step (replaySession gives it). "" or why not.
// Keys and mouse then act as on the live page; replayTogglePause, replayStepOnce and
// replayRestart do the live page's pause, step and restart.
EMSCRIPTEN_KEEPALIVE const char* replayTakeOver() {
    static std::string refusal;
    refusal.clear();
    if (takenOver) return refusal.c_str();  // taken over already: it goes on
    std::string start;
    uint64_t steps = 0;
    if (playback.offset > kLongestKeptSession) {
        refusal = "the session up to here is longer than a recording holds";
        return refusal.c_str();
    }
    if (!takeOverReplay(shownAs, start, steps, refusal)) return refusal.c_str();
    printed = KeptOutput{};
    startRecordingSession(keepSessionLine, nullptr, windowSize);
    continueRecordingSession(start, steps);
    pauseRecording(replayPaused());  // paused or not, as the replay was
    takenOver = true, takenAt = steps;
    glutPostRedisplay();
    return refusal.c_str();
}

static const std::string* session = nullptr;

// After a take-over, as the live page's pageSession, pageSessionLength and pageDigest: the
// session so far as a trace file ending in a `digest` line, its length, and the digest line
// the trace tool prints for it. "" and 0 before a take-over.
EMSCRIPTEN_KEEPALIVE const char* replaySession() {
    static const std::string none;
    session = takenOver ? &keptSessionFile() : &none;
    return session->c_str();
}

EMSCRIPTEN_KEEPALIVE int replaySessionLength() {
    return session ? static_cast<int>(session->size()) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* replaySessionDigest() {
    static std::string line;
    line = takenOver ? recordingDigest() : "";
    return line.c_str();
}

EMSCRIPTEN_KEEPALIVE void replayFaster() {
    playFaster();
}

EMSCRIPTEN_KEEPALIVE void replaySlower() {
    playSlower();
}

// The session again from its start once it has ended (1), or live (0), as an embed asks.
EMSCRIPTEN_KEEPALIVE void replaySetLooping(int on) {
    looping = on != 0;
}

// The script as it was loaded, for the GIF's own player to load too.
EMSCRIPTEN_KEEPALIVE const char* replayScript() {
    return playback.text.data();
}

EMSCRIPTEN_KEEPALIVE double replayScriptSize() {
    return static_cast<double>(playback.text.size());
}

// The GIF's player, paused: `steps` times one step (none when its other lines take their
// time), then the frame drawn when `draw` is 1. The page counts what was played.
EMSCRIPTEN_KEEPALIVE void replayCaptureAdvance(int steps, int draw) {
    for (int k = 0; k < steps && !playbackEnded(); ++k)
        stepReplayOnce();
    if (draw) display();
}

// The state's digest line now, as a digest line of the script would print it.
EMSCRIPTEN_KEEPALIVE const char* replayDigestNow() {
    static std::string line;
    line = digestLine();
    return line.c_str();
}

// What the page shows, as one JSON record: loaded, ended, paused, speed, the steps played and
// in the script (numbers: a script may hold more steps than an int), how many sessions have
// been loaded (each load a new one, even of the same bytes), the digest line once the
// script has ended, where the printing is kept and its size, whether some was cut, why the
// script stopped ("" while nothing went wrong, and again once the page has stopped it),
// whether it has been taken over (then stepsPlayed counts the session's steps, as recorded,
// and stepsInScript is the step it was taken at), the bytes its snapshots take and their
// spacing in steps (250, doubled where a long or crowded session would pass their bound), the
// steps the snapshots cover so far (a seek before them is quick), and the step a seek under
// way is to land on (null when none is).
EMSCRIPTEN_KEEPALIVE const char* replayState() {
    static std::string state;
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    const auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        return std::string(text);
    };
    const uint64_t played = takenOver ? recordedSteps() : playback.stepsPlayed;
    const uint64_t inScript = takenOver ? takenAt : playback.stepsInScript;
    state = std::string("{\"loaded\":") + flag(playback.loaded || takenOver) +
            ",\"ended\":" + flag(playbackEnded()) +
            ",\"paused\":" + flag(takenOver ? recordingPaused() : replayPaused()) +
            ",\"speed\":" + number(playbackSpeed) +
            ",\"stepsPlayed\":" + number(static_cast<double>(played)) +
            ",\"stepsInScript\":" + number(static_cast<double>(inScript)) +
            ",\"loads\":" + number(loads) + ",\"digest\":" + jsonString(replayDigest()) +
            ",\"printedAt\":" + number(reinterpret_cast<std::uintptr_t>(printed.text.data())) +
            ",\"printedSize\":" + number(static_cast<double>(printed.text.size())) +
            ",\"printedCut\":" + flag(printed.cut) + ",\"failure\":" + jsonString(failure) +
            ",\"takenOver\":" + flag(takenOver) +
            ",\"snapshotBytes\":" + number(static_cast<double>(timeline.heldBytes())) +
            ",\"snapshotSpacing\":" + number(static_cast<double>(timeline.spacing));
    state +=
        ",\"indexed\":" + number(static_cast<double>(takenOver ? 0 : timeline.indexed)) +
        ",\"seeking\":" + (seekUnderWay() ? number(static_cast<double>(seekTarget())) : "null") +
        "}";
    return state.c_str();
}
}

// The mouse: the replay's (live once the script has ended), or after a take-over recorded.
static void onMotion(int x, int y) {
    if (takenOver)
        recordMotion(x, y);
    else
        replayMotion(x, y);
}

static void onButton(int button, int state, int x, int y) {
    if (takenOver)
        recordButton(button, state, x, y);
    else
        replayButton(button, state, x, y);
}

int main(int argc, char** argv) {
    openWindow(&argc, argv, "Plivora (replay)");
    startReplaySession({"plivora-trace", keepPrinted, keepFailure, windowSize});
    startWindow(stepSimulation, onMotion, onButton, nullptr);  // keys: the page's
    glutMainLoop();
    return 0;
}

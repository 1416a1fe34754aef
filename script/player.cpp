/*
 * Plays a script a frame at a time, with its text and the place reached kept in one global
 * playback. Loading reads each line to check it and add up the steps, then rewinds. A frame reads
 * lines again from the saved offset and turns a step line into a count worked off step by step; as
 * the count outlives the call, a long step line spans many frames.
 */
#include "script/player.hpp"

#include <chrono>

#include "script/gate.hpp"
#include "script/read.hpp"
#include "script/run.hpp"
#include "sim/step.hpp"

Playback playback;
PlaybackListener playbackListener;
uint32_t playbackSpeed = 1;

static constexpr std::chrono::milliseconds kLineBudget{10};

void playFaster() {
    if (playbackSpeed < kFastestPlayback) playbackSpeed *= 2;
}

void playSlower() {
    if (playbackSpeed > 1) playbackSpeed /= 2;
}

bool loadPlayback(std::string text, std::string_view program, std::string_view file,
                  std::string& error) {
    playback = Playback{};  // a script that cannot be read leaves none to play
    if (playbackListener.loaded) playbackListener.loaded();
    uint64_t steps = 0;
    bool readable = true;
    forEachTraceLine(text, [&](std::size_t lineNumber, std::string_view line) {
        TraceCommand command;
        std::string why;
        readable = readTraceLine(line, command, why);
        if (!readable) {
            error = traceLineError(program, file, lineNumber, line, why);
            error.pop_back();  // the caller ends the line
        }
        // A line that failed leaves its command as Nothing, so it adds no steps. The sum has 64
        // bits because one line alone may fill 32.
        if (command.kind == TraceCommand::Kind::Step) steps += command.steps;
        return readable;
    });
    if (!readable) return false;
    playback.text = std::move(text);
    playback.loaded = true;
    playback.stepsInScript = steps;
    rewindPlayback();
    return true;
}

void rewindPlayback() {
    startTrace();
    playback.offset = playback.lineNumber = 0;
    playback.stepsLeft = 0;
    playback.stepsPlayed = 0;
}

bool playbackEnded() {
    return playback.stepsLeft == 0 && playback.offset >= playback.text.size();
}

bool playbackLive() {
    return playback.loaded && playbackEnded();
}

void advancePlayback(uint32_t steps, std::string& out) {
    if (!playback.loaded) return;
    if (playbackEnded()) return stepParticles();
    playFrame(steps, out);
}

void playFrame(uint32_t steps, std::string& out, PlaybackClock now) {
    const std::chrono::steady_clock::time_point start = now();
    Playback& p = playback;
    while (steps > 0) {
        if (p.stepsLeft > 0) {
            stepParticles();
            --p.stepsLeft, --steps, ++p.stepsPlayed;
            // Told after the counts have moved, so the listener sees this step as played.
            if (playbackListener.stepped) playbackListener.stepped();
            continue;
        }
        // The budget is looked at only between lines, so steps already due are not held back by
        // it, though their time counts towards it.
        if (playbackEnded() || now() - start > kLineBudget) return;
        const std::string_view line = nextTraceLine(p.text, p.offset);
        ++p.lineNumber;
        TraceCommand command;
        std::string why;
        readTraceLine(line, command, why);  // read once already: it reads
        if (command.kind == TraceCommand::Kind::Step)
            p.stepsLeft = command.steps;
        else
            runTraceCommand(command, out);
    }
}

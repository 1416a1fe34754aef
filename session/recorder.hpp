// What plivora-record writes for a session, apart from the window so that it runs headless:
// every input goes out after the steps taken before it, with a window line first when the
// window's size has changed since the last one; while nothing happens, the steps go out
// about once a second, so a killed recorder loses at most that second. The lines go where
// the program says: plivora-record's to its file (session/recording.hpp), the browser page's to
// its memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "model/constants.hpp"
#include "script/command.hpp"

using RecorderClock = std::chrono::steady_clock;

// Takes one line, without its '\n'; false, with the reason in `problem`, when it could not.
using RecorderLines = bool (*)(const std::string& line, std::string& problem);

// The recording is created already; `now` starts the second that the first step line waits,
// and every line goes to `lines`.
// A window line goes out first when the window differs from width x height, the window the
// lines before have left (the starting one, for a session of its own).
void startRecorder(RecorderClock::time_point now, RecorderLines lines, int width = kStartWindowSize,
                   int height = kStartWindowSize);

// One step has been taken. False once a line could not be written (the reason in `problem`).
bool recordStep(RecorderClock::time_point now, std::string& problem);

// An input (motion, button or restart), seen in a window of width x height pixels.
bool recordInput(const TraceCommand& input, int width, int height, std::string& problem);

// The steps not yet written, now, so that the lines so far are the whole session.
bool writeRecorderSteps(std::string& problem);

// The steps not yet written, then the digest line that ends a recording.
bool finishRecorder(std::string& problem);

// What plivora-record writes for a session, apart from the window so that it runs headless:
// every input goes out after the steps taken before it, with a window line first when the
// window's size has changed since the last one; while nothing happens, the steps go out
// about once a second, so a killed recorder loses at most that second. The lines go to the
// recording file (app/recording.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "script/command.hpp"

using RecorderClock = std::chrono::steady_clock;

// The recording is created already; `now` starts the second that the first step line waits.
void startRecorder(RecorderClock::time_point now);

// One step has been taken. False once a line could not be written (the reason in `problem`).
bool recordStep(RecorderClock::time_point now, std::string& problem);

// An input (motion, button or restart), seen in a window of width x height pixels.
bool recordInput(const TraceCommand& input, int width, int height, std::string& problem);

// The steps not yet written, then the digest line that ends a recording.
bool finishRecorder(std::string& problem);

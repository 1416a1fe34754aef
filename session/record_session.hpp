// A session recorded as plivora-record and the live page record it, in one place: the recorder
// started with the program, each frame's step and its line, each input recorded before it acts
// and then carried out, and the stop at the first line that cannot be kept, with the digest
// line where the liquid was then. The lines go to plivora-record's file or to the page's
// memory, which holds at most kLongestKeptSession bytes. It draws nothing and asks the window
// only its size, so that the tests run it headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/command.hpp"
#include "script/session_limits.hpp"
#include "session/recorder.hpp"

using WindowSize = void (*)(int& width, int& height);

// `lines` takes every line; `stopped` (may be null) hears why the recording stopped, once;
// `size` gives the window's size as it is now (app/window.hpp's windowSize).
void startRecordingSession(RecorderLines lines, void (*stopped)(const std::string& problem),
                           WindowSize size);

// The recording goes on from a session that reached the state now in `steps` steps, as a
// take-over's does (session/replay_session.hpp): `start` is that session's text, which the page's
// memory starts with (the lines of a file are its caller's to write first); the window its
// lines left is the window the recorder counts as written, and the steps count on from there.
void continueRecordingSession(const std::string& start, uint64_t steps);

// The steps in the session so far (to where it stopped, if it has).
uint64_t recordedSteps();

// The page's rewind: back `steps` steps, to the session's start at most. The state becomes
// exactly the state at that step, and the session kept is cut there (its lines after that
// step dropped), so that it replays to the digest shown; a recording stopped at its bound
// records again. Returns the steps now in the session. Only for a session kept in memory.
// May throw std::bad_alloc, as a step does.
uint64_t rewindRecording(uint64_t steps);

// The idle callback's work but the drawing: one step, then its line; nothing while paused.
void recordFrameStep();

// Paused, no step runs, while the inputs are still recorded and carried out (plivora-record's
// and the live page's space).
bool recordingPaused();
void pauseRecording(bool pause);

// A motion, a button or a restart seen in the window: recorded, then carried out (the window
// is drawn again after a restart by the caller).
void recordAndCarryOut(const TraceCommand& input);
// GLUT's motion and mouse callbacks for a recorded window.
void recordMotion(int x, int y);
void recordButton(int button, int state, int x, int y);

bool recordingStopped();
// The digest line where the recording stopped, or of the state now while it records.
std::string recordingDigest();

// The page's lines: kept in memory up to kLongestKeptSession, a step line always (a few bytes
// past the bound at most: without it the session would fall behind the liquid).
bool keepSessionLine(const std::string& line, std::string& problem);
// The session kept so far as a trace file ending in a `digest` line.
const std::string& keptSessionFile();

// plivora-replay --gif: an animated GIF written a frame at a time with giflib, as the replay
// page's makes one. The drawing has a few flat colours, so the palette is those of the first
// frame (at most 255; a later colour takes the nearest), index 0 is transparent, and every
// frame after the first is only the rectangle of pixels that changed, the unchanged ones in it
// transparent over the frame before. Each frame is shown kGifDelay hundredths, and it loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/session_limits.hpp"  // kGifDelay, kGifMostFrames, kGifRowsOf500

// Creates `path` (exclusively unless `force`) for frames of `width` x `height`. On failure
// `problem` says why, in the recorder's words.
bool openGif(const char* path, bool force, int width, int height, std::string& problem);

// One frame, RGBA as glReadPixels gives it: the bottom row first.
bool addGifFrame(const std::vector<uint8_t>& rgba, std::string& problem);

// The comment, then the trailer; the file is closed. A GIF that failed on the way (or is
// abandoned with `keep` false) is removed when it is a file of its own.
bool finishGif(const std::string& comment, std::string& problem);
void abandonGif();

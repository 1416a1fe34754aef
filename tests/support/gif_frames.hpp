// A GIF's frames as the window gives them to the GIF writer (RGBA, the bottom row first), each
// composited over the one before as a viewer shows it, and its comment: the shipped session's
// GIF read back, for the writer's test to make again and for its benchmark to feed it.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifFrames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rgba;
    std::string comment;  // the comment blocks after the last frame
};

// No frames where giflib cannot read `path`.
inline GifFrames framesOfGif(const std::string& path) {
    GifFrames got;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return got;
    if (DGifSlurp(gif) != GIF_OK) return DGifCloseFile(gif, &error), got;
    got.width = gif->SWidth, got.height = gif->SHeight;
    std::vector<uint8_t> canvas(static_cast<std::size_t>(got.width) * got.height * 4, 0);
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        const GifImageDesc& at = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, k, &control);
        for (int y = 0; y < at.Height; ++y) {
            for (int x = 0; x < at.Width; ++x) {
                const int index = image.RasterBits[static_cast<std::size_t>(y) * at.Width + x];
                if (index == control.TransparentColor) continue;
                const GifColorType& c = gif->SColorMap->Colors[index];
                const std::size_t row = static_cast<std::size_t>(got.height - 1 - at.Top - y);
                uint8_t* p = &canvas[4 * (row * got.width + at.Left + x)];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
            }
        }
        got.rgba.push_back(canvas);
    }
    for (int k = 0; k < gif->ExtensionBlockCount; ++k) {
        const ExtensionBlock& block = gif->ExtensionBlocks[k];
        if (block.Function == COMMENT_EXT_FUNC_CODE)
            got.comment.append(reinterpret_cast<const char*>(block.Bytes), block.ByteCount);
    }
    DGifCloseFile(gif, &error);
    return got;
}

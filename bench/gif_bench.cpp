// plivora-replay's GIF writer on real frames: the shipped session's steps 2662 to 2701 (the
// GIF tests' fixture, decoded once), fed to addGifFrame over and over into /dev/null, a new GIF
// every 40 frames. Frames a second is what the writer alone can take; plivora-replay --gif
// adds the step, the drawing and the read-back of each.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/gif_writer.hpp"

namespace {

struct Frames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rgba;  // composited, the bottom row first
};

Frames decoded(const std::string& path) {
    Frames got;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return got;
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
    DGifCloseFile(gif, &error);
    return got;
}

void BM_GifFrames(benchmark::State& state) {
    static const Frames frames = decoded(PLIVORA_GIF_FRAMES);
    if (frames.rgba.empty()) return state.SkipWithError("cannot read " PLIVORA_GIF_FRAMES);
    std::string problem;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == 0 && !openGif("/dev/null", true, frames.width, frames.height, problem))
            return state.SkipWithError(problem.c_str());
        if (!addGifFrame(frames.rgba[next], problem)) return state.SkipWithError(problem.c_str());
        next = (next + 1) % frames.rgba.size();
        if (next == 0) finishGif("", problem);
    }
    abandonGif();
    state.SetItemsProcessed(state.iterations());  // frames
}
BENCHMARK(BM_GifFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

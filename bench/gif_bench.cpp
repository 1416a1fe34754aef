// plivora-replay's GIF writer on real frames: the shipped session's steps 2662 to 2701 (the
// GIF tests' fixture, decoded once), fed to addGifFrame over and over into /dev/null, a new GIF
// every 40 frames. Frames a second is what the writer alone can take; plivora-replay --gif
// adds the step, the drawing and the read-back of each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/gif_writer.hpp"
#include "gif_frames.hpp"

namespace {

void BM_GifFrames(benchmark::State& state) {
    static const GifFrames frames = framesOfGif(PLIVORA_GIF_FRAMES);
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

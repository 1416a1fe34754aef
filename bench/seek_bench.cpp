// A seek in a 36,000-step session (ten minutes at 60 steps a second) of the block stirred now
// and then, against the step it lands on: at a snapshot, just past one and just before the
// next (the most a seek plays), and far along; with every snapshot taken (the replay plays
// ahead between frames to take them), and the first seek to the far end before any is, made at
// once or under way; and how long after the load the snapshots cover the session.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "script/player.hpp"
#include "script/timeline.hpp"
#include "session/replay_session.hpp"

namespace {

constexpr uint64_t kSessionSteps = 36000;

// Stirred with the left button for a second every ten seconds, let go between.
std::string tenMinutes() {
    std::string script = "# ten minutes, stirred now and then\n";
    for (uint64_t second = 0; second < kSessionSteps / 60; ++second) {
        if (second % 10 == 0) script += "button 0 0\n";
        if (second % 10 == 1) script += "button 0 1\n";
        script += "motion " + std::to_string(150 + second % 7 * 30) + " 400\nstep 60\n";
    }
    return script;
}

void loadSession() {
    std::string error;
    if (!loadPlayback(tenMinutes(), "plivora-bench", "ten minutes", error)) std::abort();
}

// Each iteration from the start, so that a seek cannot play on from where the last one left.
void BM_Seek(benchmark::State& state) {
    const uint64_t step = static_cast<uint64_t>(state.range(0));
    loadSession();
    while (indexTimeline(std::chrono::milliseconds(100))) {
    }
    for (auto _ : state) {
        state.PauseTiming();
        seekPlayback(0);
        state.ResumeTiming();
        seekPlayback(step);
        benchmark::ClobberMemory();
    }
    // From the last snapshot before it: a snapshot's own step plays from the one before.
    const uint64_t played =
        step % kSnapshotSpacing == 0 ? kSnapshotSpacing : step % kSnapshotSpacing;
    state.counters["steps_played"] = static_cast<double>(played);
    state.counters["snapshot_KiB"] = static_cast<double>(timeline.heldBytes()) / 1024.0;
}
BENCHMARK(BM_Seek)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Arg(249)
    ->Arg(250)
    ->Arg(251)
    ->Arg(499)
    ->Arg(18125)
    ->Arg(35999)
    ->Arg(36000);

// The first seek to the end of a session just loaded: every step played, the snapshots taken
// on the way.
void BM_FirstSeekToTheEnd(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        loadSession();
        state.ResumeTiming();
        seekPlayback(kSessionSteps);
    }
}
BENCHMARK(BM_FirstSeekToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void window500(int& width, int& height) {
    width = height = 500;
}

// From the load until the snapshots cover the session, so that a seek anywhere plays at most
// 250 steps, as plivora-replay's frames index it: playing (0), a frame every 1/60 s, the time
// the frame leaves over slept as a window's buffer swap waits; or paused (1), the frames one
// after another, as the idle callback calls them. Wall time.
void BM_CoveredAfterLoad(benchmark::State& state) {
    const bool paused = state.range(0) == 1;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        startReplaySession({"plivora-bench", nullptr, nullptr, window500});
        std::string error;
        if (!loadReplay(tenMinutes(), "ten minutes", error)) std::abort();
        pauseReplay(paused);
        state.ResumeTiming();
        auto next = std::chrono::steady_clock::now();
        for (frames = 0; indexingLeft(); ++frames) {
            replayFrame();
            if (!paused) std::this_thread::sleep_until(next += std::chrono::microseconds(16667));
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_CoveredAfterLoad)
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime();

// A seek to the end straight after the load, as the page and plivora-replay make it: under way
// from the first frame, paused, until it lands. The longest frame is what the window waits
// between two answers to its events.
void BM_FirstSeekUnderWay(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        startReplaySession({"plivora-bench", nullptr, nullptr, window500});
        std::string error;
        if (!loadReplay(tenMinutes(), "ten minutes", error)) std::abort();
        pauseReplay(true);
        state.ResumeTiming();
        requestSeek(kSessionSteps);
        while (seekUnderWay()) {
            const auto start = std::chrono::steady_clock::now();
            replayFrame();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
        }
    }
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_FirstSeekUnderWay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

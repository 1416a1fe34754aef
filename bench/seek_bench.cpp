// A seek in a 36,000-step session (ten minutes at 60 steps a second) of the block stirred now
// and then, against the step it lands on: at a snapshot, just past one and just before the
// next (the most a seek plays), and far along; with every snapshot taken (the replay plays
// ahead between frames to take them), and the first seek to the far end before any is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "script/player.hpp"
#include "script/timeline.hpp"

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

}  // namespace

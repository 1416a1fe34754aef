// One step of the 501-particle liquid, fast passes at every instruction-set level against the
// plain pair-by-pair form, on the scene right after the initial block and on the settled scene
// (3000 steps later). Each iteration first puts the positions back (a copy of 501 x 6 floats,
// no allocation), so every iteration steps the same scene.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_options.hpp"
#include "model/store.hpp"
#include "sim/fast/instruction_set.hpp"
#include "sim/fast/integrate_fast.hpp"
#include "sim/fast/neighbors_fast.hpp"
#include "sim/fast/relax_fast.hpp"
#include "sim/relax.hpp"
#include "sim/scene.hpp"
#include "sim/step.hpp"

namespace {

struct Kinematics {
    float x, y, prevX, prevY, dispX, dispY;
};

std::vector<Kinematics> sceneAfter(int steps) {
    restartScene();
    for (int k = 0; k < steps; ++k)  // the plain form: the scene does not depend on the fast one
        stepParticlesPlain();
    std::vector<Kinematics> saved;
    for (const Particle& p : particles)
        saved.push_back({p.x, p.y, p.prevX, p.prevY, p.dispX, p.dispY});
    return saved;
}

void restore(const std::vector<Kinematics>& saved) {
    for (size_t k = 0; k < saved.size(); ++k) {
        Particle& p = particles[k];
        p.x = saved[k].x, p.y = saved[k].y, p.prevX = saved[k].prevX, p.prevY = saved[k].prevY;
        p.dispX = saved[k].dispX, p.dispY = saved[k].dispY;
    }
}

template <void (*Step)()>
void stepScene(benchmark::State& state, int warmSteps) {
    const std::vector<Kinematics> saved = sceneAfter(warmSteps);
    restore(saved);
    Step();  // lists at their working size before timing
    for (auto _ : state) {
        restore(saved);
        Step();
        benchmark::ClobberMemory();
    }
    const double pairs = 501.0 * 500.0 / 2.0;
    state.counters["pairs/s"] = benchmark::Counter(pairs * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// Fast and plain steps of the same scene, alternately within each iteration, so that both
// see the same machine and the ratio survives a noisy one; reports both and the speed-up.
void sideBySide(benchmark::State& state, int warmSteps) {
    using Clock = std::chrono::steady_clock;
    const std::vector<Kinematics> saved = sceneAfter(warmSteps);
    restore(saved);
    stepParticlesPlain();
    restore(saved);
    stepParticles();
    std::vector<double> fast, plain;
    for (auto _ : state) {
        restore(saved);
        const auto start = Clock::now();
        stepParticles();
        const auto middle = Clock::now();
        restore(saved);
        stepParticlesPlain();
        const auto end = Clock::now();
        fast.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        plain.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double fastMedian = median(fast), plainMedian = median(plain);
    state.counters["fast_us"] = fastMedian;
    state.counters["plain_us"] = plainMedian;
    state.counters["speedup"] = fastMedian > 0 ? plainMedian / fastMedian : 0;
}

void runSteps(benchmark::State& state, void (*step)()) {
    for (auto _ : state) {
        restartScene();
        for (int k = 0; k < 3000; ++k)
            step();
        benchmark::ClobberMemory();
    }
}

// The stages of a fast step, in order (a store of the block's size is always one chunk).
struct Stage {
    const char* name;
    void (*run)();
};
const Stage kSettledStages[] = {{"integrate", integrateParticlesFast},
                                {"snapshot", takeSnapshot},
                                {"cull", [] { cullPairs(0); }},
                                {"measure", measurePairs},
                                {"densities", sumDensities},
                                {"store", storeDensities},
                                {"pressures", computePressures},
                                {"gather", gatherPressures},
                                {"pushes", formPushes},
                                {"displacements", sumDisplacements}};

// Each stage of a settled fast step on its own, median microseconds as counters.
void BM_StagesSettled(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& stages = kSettledStages;
    constexpr size_t kStages = sizeof stages / sizeof stages[0];
    const std::vector<Kinematics> saved = sceneAfter(3000);
    std::vector<double> times[kStages];
    for (auto _ : state) {
        restore(saved);
        for (size_t k = 0; k < kStages; ++k) {
            const auto start = Clock::now();
            stages[k].run();
            times[k].push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        benchmark::ClobberMemory();
    }
    for (size_t k = 0; k < kStages; ++k) {
        std::sort(times[k].begin(), times[k].end());
        state.counters[stages[k].name] = times[k].empty() ? 0 : times[k][times[k].size() / 2];
    }
}

// The stage table: every stage of a settled fast step at every level this processor has, the
// levels taking turns within each iteration (so that all see the same machine), with the whole
// step at each level and the plain form's; printed as a table of median microseconds.
void BM_StageTable(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    std::vector<InstructionSet> levels;
    for (const InstructionSet level : kInstructionSets)
        if (level != InstructionSet::Auto && level != InstructionSet::Portable &&
            instructionSetAvailable(level))
            levels.push_back(level);
    const std::vector<Kinematics> saved = sceneAfter(3000);
    constexpr size_t kStages = sizeof kSettledStages / sizeof kSettledStages[0];
    constexpr size_t kStep = kStages, kRows = kStages + 1;  // then the whole step
    std::vector<std::vector<double>> times(kRows * levels.size());
    std::vector<double> plain;
    for (auto _ : state) {
        for (size_t l = 0; l < levels.size(); ++l) {
            useInstructionSet(levels[l]);
            restore(saved);
            for (size_t k = 0; k < kStages; ++k) {
                const auto start = Clock::now();
                kSettledStages[k].run();
                times[l * kRows + k].push_back(since(start));
            }
            restore(saved);
            const auto start = Clock::now();
            stepParticles();
            times[l * kRows + kStep].push_back(since(start));
        }
        restore(saved);
        const auto start = Clock::now();
        stepParticlesPlain();
        plain.push_back(since(start));
        benchmark::ClobberMemory();
    }
    useInstructionSet(InstructionSet::Auto);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("\n| stage (median us, settled step) |");
    for (const InstructionSet level : levels)
        std::printf(" %s |", instructionSetName(level));
    std::printf("\n|---|");
    for (size_t l = 0; l < levels.size(); ++l)
        std::printf("---|");
    for (size_t k = 0; k < kRows; ++k) {
        std::printf("\n| %s |", k == kStep ? "whole step" : kSettledStages[k].name);
        for (size_t l = 0; l < levels.size(); ++l)
            std::printf(" %.1f |", median(times[l * kRows + k]));
    }
    std::printf("\n| times faster than the plain form (%.0f us) |", median(plain));
    for (size_t l = 0; l < levels.size(); ++l)
        std::printf(" %.2f |", median(plain) / median(times[l * kRows + kStep]));
    std::printf("\n\n");
    std::fflush(stdout);
}
// Registered before main's, so it runs first: once, for a fixed number of rounds.
BENCHMARK(BM_StageTable)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// A settled step with caches and branch predictors disturbed between steps about as much as
// drawing a frame disturbs them: a few hundred kilobytes touched, a few thousand branches on
// data the predictor has not seen.
void BM_FastStepSettledDisturbed(benchmark::State& state) {
    const std::vector<Kinematics> saved = sceneAfter(3000);
    std::vector<uint32_t> frame(256 * 1024 / sizeof(uint32_t));
    uint32_t noise = 12345;
    restore(saved);
    stepParticles();
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t& word : frame) {
            noise = noise * 1103515245u + 12345u;
            if (noise & 0x10000) word += noise;  // unpredictable
        }
        benchmark::DoNotOptimize(frame.data());
        restore(saved);
        state.ResumeTiming();
        stepParticles();
        benchmark::ClobberMemory();
    }
}

void BM_PlainStepInitial(benchmark::State& state) {
    stepScene<stepParticlesPlain>(state, 0);
}
void BM_PlainStepSettled(benchmark::State& state) {
    stepScene<stepParticlesPlain>(state, 3000);
}
void BM_Plain3000Steps(benchmark::State& state) {
    runSteps(state, stepParticlesPlain);
}

// The fast form's benchmarks, each at one instruction-set level.
struct FastBenchmark {
    const char* name;
    void (*run)(benchmark::State&);
};
const FastBenchmark kFastBenchmarks[] = {
    {"BM_StagesSettled", BM_StagesSettled},
    {"BM_FastStepSettledDisturbed", BM_FastStepSettledDisturbed},
    {"BM_FastStepInitial", [](benchmark::State& state) { stepScene<stepParticles>(state, 0); }},
    {"BM_FastStepSettled", [](benchmark::State& state) { stepScene<stepParticles>(state, 3000); }},
    {"BM_SideBySideInitial", [](benchmark::State& state) { sideBySide(state, 0); }},
    {"BM_SideBySideSettled", [](benchmark::State& state) { sideBySide(state, 3000); }},
    {"BM_Fast3000Steps", [](benchmark::State& state) { runSteps(state, stepParticles); }},
};

}  // namespace

// Every fast benchmark at every level this processor has, named NAME/LEVEL, then the plain
// form's.
int main(int argc, char** argv) {
    if (const std::optional<int> answered = answerOwnOptions(argc, argv)) return *answered;
    for (const FastBenchmark& fast : kFastBenchmarks) {
        for (const InstructionSet level : kInstructionSets) {
            if (level == InstructionSet::Auto || level == InstructionSet::Portable ||
                !instructionSetAvailable(level))
                continue;
            const std::string name = std::string(fast.name) + "/" + instructionSetName(level);
            auto* registered =
                benchmark::RegisterBenchmark(name.c_str(), [fast, level](benchmark::State& state) {
                    useInstructionSet(level);
                    fast.run(state);
                    useInstructionSet(InstructionSet::Auto);
                });
            const std::string_view kind = fast.name;
            if (kind == "BM_Fast3000Steps")
                registered->Unit(benchmark::kMillisecond)->Iterations(3);
            else if (kind.starts_with("BM_SideBySide"))
                registered->UseManualTime()->Unit(benchmark::kMicrosecond);
            else
                registered->Unit(benchmark::kMicrosecond);
        }
    }
    BENCHMARK(BM_PlainStepInitial)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_PlainStepSettled)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_Plain3000Steps)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        refuseCommandLine();
        return kBadCommandLine;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

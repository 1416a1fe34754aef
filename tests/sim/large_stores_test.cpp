// Stores past the sizes the block ever reaches, against the plain form at every level, and the
// level that runs. Beyond 32,768 particles the first group of rows has more possible pairs than
// a chunk holds before any pair is kept, so the chunking must still make progress; 30,000
// particles 1.1 apart take more than one chunk, so the relaxation reloads its pairs and grows
// their arrays while they hold the pairs already reloaded.
#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "kernels_emulated.hpp"
#include "scene.hpp"
#include "sim/fast/instruction_set.hpp"
#include "sim/fast/kernels.hpp"
#include "sim/fast/platform.hpp"
#include "sim/fast/step_storage.hpp"
#include "sim/step.hpp"
#include "state_compare.hpp"

namespace {

// A chunking that never advances would hang: past this the scene fails instead. Far above what
// the slowest build needs (Debug: under half a minute on one free core, over a minute on two
// busy ones).
constexpr unsigned kSecondsAtMost = 400;

extern "C" void onOvertime(int) {
    static const char message[] = "a large store did not finish its steps in time\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(1);
}

// `count` particles at rest on a line at y = 20, `spacing` apart from x = -45 on.
void lineScene(int count, float spacing) {
    clearScene();
    for (int k = 0; k < count; ++k)
        addResting(-45.0f + spacing * static_cast<float>(k), 20.0f);
}

// `run` from the scene as `build` leaves it: plain, then the fast form at every level this
// processor has and at the other widths in emulated lanes, from empty storage each time.
void expectEveryLevelMatches(const std::function<void()>& build,
                             const std::function<void(void (*)())>& run) {
    std::signal(SIGALRM, onOvertime);
    alarm(kSecondsAtMost);
    build();
    const std::vector<Particle> start = particles;
    run(stepParticlesPlain);
    const std::vector<Particle> expected = particles;
    const auto expectFastMatches = [&] { expectFastFormGives(start, expected, run); };
    // Auto is one of the others, and Portable the plain form itself.
    for (const InstructionSet level : kInstructionSets) {
        if (level == InstructionSet::Auto || level == InstructionSet::Portable) continue;
        if (!useInstructionSet(level)) continue;
        SCOPED_TRACE(instructionSetName(level));
        expectFastMatches();
    }
    useInstructionSet(InstructionSet::Auto);
    // The widths no level here runs, in emulated lanes (slow: only those the processor lacks).
#ifdef PLIVORA_FAST
    std::set<uint32_t> native;
    for (const InstructionSet level : kInstructionSets)
        if (level != InstructionSet::Portable && useInstructionSet(level))
            native.insert(activeKernels().lanes);
    useInstructionSet(InstructionSet::Auto);
    {
        for (const Kernels& width : kEmulatedKernels) {
            if (native.count(width.lanes)) continue;
            SCOPED_TRACE(std::to_string(width.lanes) + " emulated lanes");
            substituteKernels(&width);
            expectFastMatches();
        }
        substituteKernels(nullptr);
    }
#endif
    alarm(0);
}

TEST(LargeStores, PastAFullChunkBeforeTheFirstRowEnds) {
    expectEveryLevelMatches([] { lineScene(33000, 1.1f); }, [](void (*step)()) { step(); });
}

TEST(LargeStores, PairArraysGrowWhileTheyHoldReloadedPairs) {
    expectEveryLevelMatches([] { lineScene(30000, 1.1f); }, [](void (*step)()) { step(); });
}

// The processor's own account of its features, as the kernel lists them.
std::set<std::string> cpuFlags() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags", 0) != 0 && line.rfind("Features", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;)
            flags.insert(word);
        return flags;
    }
    return {};
}

// `auto` runs the widest level this processor has.
TEST(ChosenLevel, AutoIsTheWidestTheProcessorHas) {
    const std::set<std::string> flags = cpuFlags();
    const auto has = [&](const char* flag) { return flags.count(flag) > 0; };
    InstructionSet expected = InstructionSet::Portable;
#if defined(__x86_64__)
    ASSERT_TRUE(has("sse2")) << "no flags read from /proc/cpuinfo";
    expected = has("avx512f") ? InstructionSet::Avx512
               : has("avx2")  ? InstructionSet::Avx2
                              : InstructionSet::Sse2;
#elif defined(__aarch64__)
    ASSERT_TRUE(has("asimd")) << "no features read from /proc/cpuinfo";
    expected = InstructionSet::Neon;
#endif
    if (!kFastFormBuilt) expected = InstructionSet::Portable;
    ASSERT_TRUE(useInstructionSet(InstructionSet::Auto));
    EXPECT_STREQ(instructionSetName(activeInstructionSet()), instructionSetName(expected));
#if defined(__x86_64__)
    EXPECT_EQ(instructionSetAvailable(InstructionSet::Avx2), has("avx2"));
    EXPECT_EQ(instructionSetAvailable(InstructionSet::Avx512), has("avx512f"));
#endif
}

// Every level runs kernels of its own width (portable, which has none, names the four lanes').
TEST(ChosenLevel, EachLevelsKernelsHaveItsLanes) {
#ifndef PLIVORA_FAST
    GTEST_SKIP() << "no fast form in this build";
#else
    const std::map<InstructionSet, uint32_t> lanes = {
        {InstructionSet::Portable, 4}, {InstructionSet::Sse2, 4}, {InstructionSet::Avx2, 8},
        {InstructionSet::Avx512, 16},  {InstructionSet::Neon, 4}, {InstructionSet::Simd128, 4}};
    for (const auto& [level, count] : lanes) {
        if (!useInstructionSet(level)) continue;
        SCOPED_TRACE(instructionSetName(level));
        EXPECT_EQ(activeKernels().lanes, count);
    }
    ASSERT_TRUE(useInstructionSet(InstructionSet::Auto));
    EXPECT_EQ(activeKernels().lanes, lanes.at(activeInstructionSet()));
#endif
}

}  // namespace

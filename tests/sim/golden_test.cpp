// The whole block, step for step: any change of arithmetic or of summation order shows here.
#include <gtest/gtest.h>

#include "golden.hpp"
#include "model/initial_block.hpp"
#include "sim/fast/instruction_set.hpp"
#include "sim/step.hpp"
#include "state_compare.hpp"

namespace {

// Frozen in tests/data/golden_digests.txt, which says how.
const uint64_t kDigestAfter1000Steps = goldenDigest("block-after-1000-steps");

uint64_t digestAfter(int steps) {
    clearScene();
    buildInitialBlock();
    for (int k = 0; k < steps; ++k)
        stepParticles();
    return stateDigest(particles);
}

TEST(Golden, BlockAfter1000StepsIsFrozen) {
    EXPECT_EQ(digestAfter(1000), kDigestAfter1000Steps)
        << std::hex << "digest now 0x" << digestAfter(1000);
}

TEST(Golden, EveryLevelGivesTheSameRun) {
    for (const InstructionSet level : kInstructionSets) {
        if (!useInstructionSet(level)) continue;
        EXPECT_EQ(digestAfter(1000), kDigestAfter1000Steps) << instructionSetName(level);
    }
    useInstructionSet(InstructionSet::Auto);
}

}  // namespace

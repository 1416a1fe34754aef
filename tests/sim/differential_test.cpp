// The fast neighbour and relaxation passes against their plain pair-by-pair form, on scenes
// chosen to stress the culls: every instruction-set level must give the same densities, lists,
// pressures and displacements, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "case_name.hpp"
#include "kernels_emulated.hpp"
#include "model/initial_block.hpp"
#include "scene_random.hpp"
#include "sim/fast/instruction_set.hpp"
#include "sim/fast/kernels.hpp"
#include "sim/fast/platform.hpp"
#include "sim/fast/step_storage.hpp"
#include "sim/step.hpp"
#include "state_compare.hpp"

namespace {

void randomScene(uint64_t seed, int count, float width, float height) {
    clearScene();
    SceneRandom random{seed};
    for (int k = 0; k < count; ++k) {
        const float x = random.uniform(-width / 2, width / 2);
        const float y = random.uniform(1, 1 + height);
        addParticle(x, y, x + random.uniform(-0.3f, 0.3f), y + random.uniform(-0.3f, 0.3f));
    }
}

struct Scene {
    const char* name;
    std::function<void()> build;
};

// The float below the interaction radius: a pair this far apart is the closest not to be one.
const float kBelowRadius = std::nextafter(kInteractionRadius, 0.0f);

const Scene kScenes[] = {
    {"initial block", [] { clearScene(), buildInitialBlock(); }},
    {"settled block",
     [] {
         clearScene();
         buildInitialBlock();
         for (int k = 0; k < 3000; ++k)
             stepParticles();
     }},
    {"crowded", [] { randomScene(1, 501, 12, 12); }},
    {"crowded, odd count", [] { randomScene(2, 333, 8, 30); }},
    {"sparse", [] { randomScene(3, 501, 100, 99); }},
    {"more particles than the block, crowded", [] { randomScene(6, 760, 10, 10); }},
    {"a few", [] { randomScene(4, 9, 5, 5); }},
    {"coincident pairs",
     [] {
         randomScene(5, 200, 30, 20);
         for (int k = 0; k < 60; ++k)
             particles.push_back(particles[static_cast<size_t>(k * 3)]);
     }},
    {"far, huge and tiny separations",
     [] {
         clearScene();
         const float spots[][2] = {{1e30f, 50},
                                   {1e30f, 50},
                                   {3e38f, -3e38f},
                                   {3e38f, -3e38f},
                                   {0, 50},
                                   {1e-40f, 50},
                                   {-1e-40f, 50},
                                   {0, 50 + 1e-6f},
                                   {kBelowRadius, 50},
                                   {-kInteractionRadius, 50},
                                   {1e9f, 1e9f},
                                   {1e9f + 64, 1e9f},
                                   {-1e20f, 0},
                                   {-1e20f, 5.5f}};
         for (const auto& spot : spots)
             addResting(spot[0], spot[1]);
     }},
    {"grid exactly 6 apart",  // the radius apart (6 today; the name is the test's)
     [] {
         clearScene();
         const float r = kInteractionRadius;
         for (int k = 0; k < 120; ++k)
             addResting(-45.0f + r * static_cast<float>(k % 15),
                        10.0f + r * static_cast<float>(k / 15));
     }},
};

class Differential : public ::testing::TestWithParam<Scene> {};

// Which kernels a scene runs beyond its own plain form.
enum class Kernel {
    Every,   // every level, and every width in emulated lanes
    Unique,  // each set of kernels once: no Auto (it is one of the others), no Portable (the
             // plain form itself), emulated only where no level here runs the same kernels
};

// True when a level this processor runs has kernels of the same width and kind as `width`.
bool runNatively(const Kernels& width) {
    bool found = false;
    for (const InstructionSet level : kInstructionSets) {
        if (level == InstructionSet::Portable || !useInstructionSet(level)) continue;
        const Kernels& active = activeKernels();
        found = found || (active.lanes == width.lanes && (active.keepInsideRadius == nullptr) ==
                                                             (width.keepInsideRadius == nullptr));
    }
    useInstructionSet(InstructionSet::Auto);
    return found;
}

// From `start`, `run` with the plain step gives the expected state; with the fast step it must
// give the same at every level this build and CPU have, and with the kernels at every width in
// emulated lanes, the storage starting empty each time.
void expectEveryLevelMatches(const std::vector<Particle> start,  // a copy: it may be `particles`
                             const std::function<void(void (*)())>& run,
                             Kernel which = Kernel::Every) {
    particles = start;
    resetPointer();
    run(stepParticlesPlain);
    const std::vector<Particle> expected = particles;
    const auto expectFastMatches = [&] { expectFastFormGives(start, expected, run); };
    const bool unique = which == Kernel::Unique && kFastFormBuilt;
    for (const InstructionSet level : kInstructionSets) {
        if (unique && (level == InstructionSet::Auto || level == InstructionSet::Portable))
            continue;
        if (!useInstructionSet(level)) continue;
        SCOPED_TRACE(instructionSetName(level));
        expectFastMatches();
    }
    useInstructionSet(InstructionSet::Auto);
    if (!kFastFormBuilt) return;
    for (const Kernels& width : kEmulatedKernels) {
        if (unique && runNatively(width)) continue;
        SCOPED_TRACE(std::to_string(width.lanes) + " emulated lanes" +
                     (width.keepInsideRadius ? "" : ", the survivors measured one by one"));
        substituteKernels(&width);
        expectFastMatches();
    }
    substituteKernels(nullptr);
}

// One step, compared right after it: every density, record, pressure and displacement.
TEST_P(Differential, OneStepMatchesThePlainFormAtEveryLevel) {
    GetParam().build();
    expectEveryLevelMatches(particles, [](void (*step)()) { step(); });
}

// Many whole steps with the pointer stirring: small differences would compound and show.
TEST_P(Differential, StepsMatchThePlainFormWhileStirred) {
    GetParam().build();
    expectEveryLevelMatches(particles, [](void (*step)()) {
        for (int k = 0; k < 150; ++k) {
            movePointer(100 + 3 * (k % 100), 350 + (k % 50), 500, 500);
            onMouseButton((k / 40) % 3, 0, 0, 0);
            onMouseButton(((k / 40) + 2) % 3, 1, 0, 0);
            step();
        }
    });
}

// Stores far larger than the block, and crowds whose pairs outgrow the pair storage while the
// cull is under way: the storage starts empty for every scene and level, so it must grow in
// the middle of a step and keep what the cull found before the growth. Each set of kernels runs
// them once: the small scenes above already hold every emulated width to the native ones, and
// here the emulated lanes take most of the time.
const Scene kLargeScenes[] = {
    {"800 crowded into a 5 x 5 box", [] { randomScene(11, 800, 5, 5); }},
    {"2500 crowded into a 7 x 7 box", [] { randomScene(12, 2500, 7, 7); }},
    {"20000 spread thinly over the basin", [] { randomScene(13, 20000, 100, 148); }},
};

TEST(DifferentialLargeStores, GrowingStorageOnTheFirstStepKeepsEveryPair) {
    for (const Scene& scene : kLargeScenes) {
        SCOPED_TRACE(scene.name);
        scene.build();
        expectEveryLevelMatches(
            particles, [](void (*step)()) { step(), step(); }, Kernel::Unique);
    }
}

// A thin store whose first steps fit the storage, then crowded into a small box: the growth
// comes on a later step, over storage already in use.
TEST(DifferentialLargeStores, GrowingStorageOnALaterStepKeepsEveryPair) {
    randomScene(14, 1000, 100, 99);
    expectEveryLevelMatches(particles, [](void (*step)()) {
        step(), step();
        for (Particle& p : particles) {  // squeezed into a 5 x 3.3 box
            p.x = p.x / 20.0f, p.y = 1.0f + p.y / 30.0f;
            p.prevX = p.x, p.prevY = p.y;
        }
        step(), step();
    });
}

TEST(DifferentialLargeStores, AProcessorThatLacksALevelIsNeverAskedToRunIt) {
    const InstructionSet before = activeInstructionSet();
    for (const InstructionSet level : kInstructionSets) {
        SCOPED_TRACE(instructionSetName(level));
        EXPECT_EQ(useInstructionSet(level), instructionSetAvailable(level));
        if (!instructionSetAvailable(level)) {
            EXPECT_EQ(activeInstructionSet(), before);
        }
        EXPECT_TRUE(instructionSetAvailable(activeInstructionSet()));
        useInstructionSet(InstructionSet::Auto);
    }
    EXPECT_TRUE(instructionSetAvailable(InstructionSet::Portable));  // always a way to step
}

INSTANTIATE_TEST_SUITE_P(Scenes, Differential, ::testing::ValuesIn(kScenes), CaseName{});

void PrintTo(const Scene& scene, std::ostream* os) {
    *os << scene.name;
}

}  // namespace

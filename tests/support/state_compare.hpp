// Bit-level views of the whole store: a digest, and a field-by-field comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "model/digest.hpp"
#include "scene.hpp"
#include "sim/fast/step_storage.hpp"
#include "sim/pointer.hpp"
#include "sim/step.hpp"

// Fails at the first particle whose fields or list differ in any bit.
inline void expectSameState(const std::vector<Particle>& expected,
                            const std::vector<Particle>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const Particle& e = expected[k];
        const Particle& a = actual[k];
        SCOPED_TRACE(testing::Message() << "particle " << k);
        ASSERT_EQ(bitsOf(e.density), bitsOf(a.density));
        ASSERT_EQ(bitsOf(e.nearDensity), bitsOf(a.nearDensity));
        ASSERT_EQ(bitsOf(e.pressure), bitsOf(a.pressure));
        ASSERT_EQ(bitsOf(e.nearPressure), bitsOf(a.nearPressure));
        ASSERT_EQ(bitsOf(e.dispX), bitsOf(a.dispX));
        ASSERT_EQ(bitsOf(e.dispY), bitsOf(a.dispY));
        ASSERT_EQ(bitsOf(e.x), bitsOf(a.x));
        ASSERT_EQ(bitsOf(e.y), bitsOf(a.y));
        ASSERT_EQ(bitsOf(e.prevX), bitsOf(a.prevX));
        ASSERT_EQ(bitsOf(e.prevY), bitsOf(a.prevY));
        ASSERT_EQ(e.neighbors.size(), a.neighbors.size());
        for (size_t r = 0; r < e.neighbors.size(); ++r) {
            ASSERT_EQ(e.neighbors[r].j, a.neighbors[r].j) << "record " << r;
            ASSERT_EQ(e.neighbors[r].i, a.neighbors[r].i) << "record " << r;
            ASSERT_EQ(bitsOf(e.neighbors[r].dist), bitsOf(a.neighbors[r].dist)) << "record " << r;
            ASSERT_EQ(bitsOf(e.neighbors[r].q), bitsOf(a.neighbors[r].q)) << "record " << r;
            ASSERT_EQ(bitsOf(e.neighbors[r].q2), bitsOf(a.neighbors[r].q2)) << "record " << r;
        }
    }
}

// From `start`, with the pointer as at start-up and the fast form's storage empty, `run` with
// the fast step must give `expected`, which the plain step gave from there.
inline void expectFastFormGives(const std::vector<Particle>& start,
                                const std::vector<Particle>& expected,
                                const std::function<void(void (*)())>& run) {
    releaseStepStorage();
    particles = start;
    resetPointer();
    run(stepParticles);
    expectSameState(expected, particles);
}

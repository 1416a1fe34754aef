// The stages of one step, in order, and the one place where the instruction-set level chooses
// between the plain passes and the fast form. Every stage after the integration pass only adds
// to sums and displacements, so all of them, and the frame drawn after, see the same positions.
#include "sim/step.hpp"

#include <cstdint>

#include "model/store.hpp"
#include "sim/fast/instruction_set.hpp"
#include "sim/fast/integrate_fast.hpp"
#include "sim/fast/neighbors_fast.hpp"
#include "sim/fast/platform.hpp"
#include "sim/fast/relax_fast.hpp"
#include "sim/integrate.hpp"
#include "sim/neighbors.hpp"
#include "sim/relax.hpp"

void stepParticlesPlain() {
    integrateParticles();
    findNeighborsPlain();
    computePressures();
    relaxPairsPlain();
}

void stepParticles() {
    if constexpr (kFastFormBuilt) {
        if (activeInstructionSet() == InstructionSet::Portable) return stepParticlesPlain();
        integrateParticlesFast();
        takeSnapshot();  // positions and densities, padded for wide loads
        // A chunk of rows at a time, so that the pairs' storage stays bounded however crowded
        // the store: the block's rows are one chunk.
        uint32_t chunks = 0, row = 0;
        do {
            row = cullPairs(row);  // every pair visited; those inside the radius kept
            measurePairs();        // their distances and weights
            sumDensities();        // densities in the plain order, and the records
            ++chunks;
        } while (row < particles.size());
        storeDensities();
        computePressures();  // the plain pass itself
        gatherPressures();   // pressures side by side, for the pushes
        row = 0;
        do {
            if (chunks > 1) row = reloadPairs(row);  // else the one chunk is still there
            formPushes();                            // every pair's push on its own
            sumDisplacements();                      // the pushes summed in the plain order
        } while (chunks > 1 && row < particles.size());
    } else {
        stepParticlesPlain();
    }
}

// The stages of one step, in order, and the one place where the instruction-set level chooses
// between the plain passes and the fast form. Every stage after the integration pass only adds
// to sums and displacements, so all of them, and the frame drawn after, see the same positions.
#include "sim/step.hpp"

#include "sim/instruction_set.hpp"
#include "sim/integrate.hpp"
#include "sim/neighbors.hpp"
#include "sim/neighbors_fast.hpp"
#include "sim/relax.hpp"
#include "sim/relax_fast.hpp"

void stepParticlesPlain() {
    integrateParticles();
    findNeighborsPlain();
    computePressures();
    relaxPairsPlain();
}

void stepParticles() {
    if constexpr (kFastFormBuilt) {
        if (activeInstructionSet() == InstructionSet::Portable) return stepParticlesPlain();
        integrateParticles();
        takeSnapshot();      // positions and densities, padded for wide loads
        cullPairs();         // every pair visited; those inside the radius kept, row by row
        measurePairs();      // their distances and weights
        sumDensities();      // densities in the plain order, and the records
        computePressures();  // the plain pass itself
        gatherPressures();   // pressures side by side, for the pushes
        formPushes();        // every pair's push on its own
        sumDisplacements();  // the pushes summed in the plain order
    } else {
        stepParticlesPlain();
    }
}

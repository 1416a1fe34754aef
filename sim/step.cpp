#include "sim/step.hpp"

#include "sim/integrate.hpp"
#include "sim/neighbors.hpp"
#include "sim/relax.hpp"

// Every pass after the first only adds to sums and displacements, so all of them, and the
// frame drawn after, see the same positions.
void stepParticles() {
    integrateParticles();
    findNeighbors();
    computePressures();
    relaxPairs();
}

void stepParticlesPlain() {
    integrateParticles();
    findNeighborsPlain();
    computePressures();
    relaxPairsPlain();
}

// Pressures from densities, then double density relaxation over the recorded pairs.
#pragma once

void computePressures();

// Every recorded pair pushes (or pulls) its two particles by the same amount along the line
// between them. A pair at distance 0 takes the direction (0, 1) from the lower to the higher
// index, so coincident particles separate instead of turning into NaN.
// At the active instruction-set level: the plain form, or the fast form's stages in order
// (which need the neighbour pass's pairs of the same step, else the plain form runs).
void relaxPairs();

// The relaxation as the algorithm reads: every record of every list, one at a time.
void relaxPairsPlain();

// The fast form's stages (see relax_fast.cpp): every pair's push, then the ordered sums.
void formPushes();
void sumDisplacements();

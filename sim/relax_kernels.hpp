// Vector form of the relaxation's per-pair arithmetic, for the pairs of the neighbour pass.
#pragma once

#include "sim/neighbors.hpp"

// For every accepted pair m, writes its push (ddx, ddy) to pushes[2m], pushes[2m + 1].
// pressurePairs[2k], pressurePairs[2k + 1] are particle k's pressure and near-pressure.
// `pushes` needs room for 16 floats past 2 * count.
void pairPushesAvx2(const AcceptedPairs& pairs, const float* pressurePairs, float* pushes);

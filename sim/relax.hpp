// Pressures from densities, then double density relaxation over the recorded pairs.
#pragma once

void computePressures();

// Every recorded pair pushes (or pulls) its two particles by the same amount along the line
// between them, one record at a time. A pair at distance 0 takes the direction (0, 1) from
// the lower to the higher index, so coincident particles separate instead of turning into NaN.
void relaxPairsPlain();

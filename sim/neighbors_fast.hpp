// The neighbour pass's fast form, as stages that each read what the one before left in
// stepStorage: the positions; the pairs strictly inside the radius with their squared
// distances, and where each particle's pairs begin; their distances and weights; the ordered
// density sums and the records. Built where PLIVORA_SSE2 is (see instruction_set.hpp).
#pragma once

#include "model/constants.hpp"

// The double nearest 1/6: 1 - r * kInverseKernelRange and 1 - r / kKernelRange, both in double
// and rounded to float, are the same float for every float r from 0 to 6.
inline constexpr double kInverseKernelRange = 1.0 / kKernelRange;

void takeSnapshot();
void cullPairs();
void measurePairs();
void sumDensities();

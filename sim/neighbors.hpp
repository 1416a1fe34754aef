// The neighbour pass: every pair once; pairs closer than the interaction radius add to both
// densities and are recorded, in increasing j, in the lower-index particle's list.
#pragma once

// The double nearest 1/6: 1 - r * kSixth and 1 - r / 6, both in double and rounded to float,
// are the same float for every float r from 0 to 6.
inline constexpr double kSixth = 1.0 / 6.0;

// At the active instruction-set level: the plain form, or the fast form's stages in order.
void findNeighbors();

// The pass as the algorithm reads: every pair, culled on x, then on y, then measured.
void findNeighborsPlain();

// The fast form's stages (see neighbors_fast.cpp), each reading what the one before left in
// stepStorage: the positions; the pairs strictly inside the radius with their squared
// distances, and where each particle's pairs begin; their distances and weights; the ordered
// density sums and the records.
void takeSnapshot();
void cullPairs();
void measurePairs();
void sumDensities();

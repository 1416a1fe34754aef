// The neighbour pass: every pair once; pairs closer than the interaction radius add to both
// densities and are recorded, in increasing j, in the lower-index particle's list.
#pragma once

// The pass as the algorithm reads: every pair, culled on x, then on y, then measured.
void findNeighborsPlain();

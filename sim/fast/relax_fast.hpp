// The relaxation's fast form, as stages over stepStorage: the pressures side by side, every
// pair's push, then the pushes summed in the plain form's order, a chunk of rows at a time.
#pragma once

#include <cstdint>

void gatherPressures();
// From `row` on, the pairs of the rows that fit a chunk, from their records; returns the row
// after them. Needed only where the neighbour pass took more than one chunk: otherwise its
// own chunk is still there.
uint32_t reloadPairs(uint32_t row);
void formPushes();
void sumDisplacements();  // the chunk's rows

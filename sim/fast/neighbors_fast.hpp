// The neighbour pass's fast form, as stages that each read what the one before left in
// stepStorage: the positions; a chunk of rows' pairs strictly inside the radius with their
// squared distances, and where each particle's pairs begin; their distances and weights; the
// ordered density sums and the records; the densities. Built where PLIVORA_FAST is (see
// platform.hpp).
#pragma once

#include <cstdint>

void takeSnapshot();
// From `row` on, the rows whose pairs fit the chunk (at least one group of them); returns the
// row after them, the store's size once the last is culled.
uint32_t cullPairs(uint32_t row);
void measurePairs();
void sumDensities();    // the chunk's rows
void storeDensities();  // every particle's, once every chunk is summed

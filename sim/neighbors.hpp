// The neighbour pass: every pair once; pairs closer than the interaction radius add to both
// densities and are recorded, in increasing j, in the lower-index particle's list.
#pragma once

#include <cstdint>

// The instruction-set level the fast passes are built for. Every level accepts the same pairs
// with the same weights, so results are bit-identical; Auto takes the widest this CPU has.
enum class InstructionSet { Auto, Portable, Sse2, Avx2 };

bool instructionSetAvailable(InstructionSet level);  // this CPU can run it
// Chooses the level; one the CPU cannot run is refused (false) and the choice stays as it was,
// so no instruction the processor lacks is ever executed.
bool useInstructionSet(InstructionSet level);
InstructionSet activeInstructionSet();                 // what the passes run now, Auto resolved
const char* instructionSetName(InstructionSet level);  // "auto", "portable", "sse2", "avx2"

// Frees the pass's working storage, as before the first step; the next step starts afresh.
void releaseNeighborStorage();

void findNeighbors();

// The pairs the latest findNeighbors accepted, in the order of the lists: particle i's pairs
// are rowStart[i] .. rowStart[i + 1] - 1. Valid until the next findNeighbors; the relaxation
// of the same step reads them instead of walking the lists record by record.
struct AcceptedPairs {
    const uint32_t* i;
    const uint32_t* j;
    const float* dx;  // the separation b - a of each pair, as the lists' owners see it
    const float* dy;
    const float* r;
    const float* q;
    const float* weights;  // q2, q3 of pair m at 2m, 2m + 1
    const uint32_t* rowStart;
    uint32_t rows;
    uint32_t count;
};
AcceptedPairs acceptedPairs();

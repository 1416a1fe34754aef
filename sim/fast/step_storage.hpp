// The step's working storage: everything the fast passes hand from one to the next within a
// step, in one place. The plain forms need none of it. It keeps its size from step to step,
// so that a warm step allocates nothing; every array is grown before it is written, keeping
// what it holds, and carries kSlack entries past its count for the widest loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "sim/fast/platform.hpp"

// Past its count: the measure's loads run up to three blocks of the widest lanes ahead.
inline constexpr size_t kSlack = 4 * kWidestLanes;

// The pairs the working storage holds at once: more than the block ever has (its 501
// particles have 125,250 pairs), so its rows are always one chunk; a larger store's rows go a
// chunk at a time, and the storage stays this size instead of growing with the pairs.
inline constexpr size_t kChunkPairs = size_t{1} << 17;

// Arrays that start on a 4 KiB page. The processor takes a load for a pending store when their
// addresses agree in the low 12 bits, and waits; where the cull stores its survivors relative
// to the positions it loads is therefore chosen, not left to the heap (see cullPairs).
inline constexpr size_t kPageBytes = 4096;
template <class T>
struct PageAligned {
    using value_type = T;
    PageAligned() = default;
    template <class U>
    PageAligned(const PageAligned<U>&) {}
    T* allocate(size_t count) {
        return static_cast<T*>(::operator new (count * sizeof(T), std::align_val_t{kPageBytes}));
    }
    void deallocate(T* at, size_t) { ::operator delete (at, std::align_val_t{kPageBytes}); }
    template <class U>
    bool operator==(const PageAligned<U>&) const {
        return true;
    }
};
template <class T>
using PageArray = std::vector<T, PageAligned<T>>;

struct StepStorage {
    // Neighbour pass, its own: the positions as it found them, padded with NaN (which never
    // passes a cull); the partners of the rows culled together that passed both axis culls,
    // in increasing j, row after row; the density sums.
    PageArray<float> xs, ys;
    std::vector<float> positions;  // and x, y of particle k at 2k, 2k + 1, for the radius test
    PageArray<uint32_t> partners;
    std::vector<float> densities;  // density, nearDensity of particle k at 2k, 2k + 1

    // Neighbour pass to relaxation: a chunk's accepted pairs, in the order of the lists (the
    // relaxation reloads them from the lists when the rows took more than one chunk).
    std::vector<uint32_t> pairI, pairJ;
    std::vector<float> pairDx, pairDy;   // b - a, the very floats the culls compared
    std::vector<float> pairR2;           // r2, from the cull to the measure
    std::vector<float> pairDist, pairQ;  // r and q, from the measure on
    std::vector<float> pairWeights;      // q2, q3 of pair m at 2m, 2m + 1
    // The chunk: rows firstRow .. endRow - 1, particle i's pairs rowStart[i] .. rowStart[i + 1]
    // - 1 of it.
    std::vector<uint32_t> rowStart;
    uint32_t firstRow = 0, endRow = 0, pairCount = 0;

    // Relaxation, its own: pressure, nearPressure of particle k at 2k, 2k + 1.
    std::vector<float> pressures;

    // and the push ddx, ddy of pair m at 2m, 2m + 1.
    std::vector<float> pushes;
};

extern StepStorage stepStorage;

// Room for `count` entries and the slack, keeping the ones already there.
template <class T, class Allocator>
void makeRoom(std::vector<T, Allocator>& array, size_t count) {
    if (array.size() < count + kSlack) array.resize(2 * count + kSlack);
}

// Frees all of it, as before the first step.
void releaseStepStorage();

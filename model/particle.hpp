// The two records the whole simulation is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "model/memory_limit.hpp"

// One accepted pair of the current step, kept by its lower-index particle.
struct Neighbor {
    float dist;  // distance between the two particles
    uint32_t i;  // index of the particle holding this record (the lower one)
    uint32_t j;  // index of the partner (always > i)
    float q;     // kernel value 1 - dist / 6
    float q2;    // q squared: the density weight
};

// Grows a list without zeroing the new records: the fast neighbour pass makes room for a
// row's records and then writes each, so zeroing them first would write them twice. Every
// list's storage is counted, and refused past what the process may use (memory_limit.hpp).
template <class T>
struct RecordAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = RecordAllocator<U>;
    };
    RecordAllocator() = default;
    template <class U>
    RecordAllocator(const RecordAllocator<U>&) {}
    T* allocate(size_t count) {
        takeRecordMemory(count * sizeof(T));
        try {
            return std::allocator<T>::allocate(count);
        } catch (...) {
            giveRecordMemory(count * sizeof(T));
            throw;
        }
    }
    void deallocate(T* at, size_t count) {
        std::allocator<T>::deallocate(at, count);
        giveRecordMemory(count * sizeof(T));
    }
    template <class U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;  // default-initialized: left as it was
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using NeighborList = std::vector<Neighbor, RecordAllocator<Neighbor>>;

struct Particle {
    NeighborList neighbors;  // pairs of this step in which this particle is the lower index
    float x, y;              // position; after a step's advance, the advanced position
    float prevX, prevY;      // corrected position of the latest step
    float velX, velY;        // velocity per step
    float dispX, dispY;      // displacement gathered this step, applied at the next
    float density, nearDensity;
    float pressure, nearPressure;
};

// A particle at (x, y) with previous position (prevX, prevY); every other field zero.
inline Particle particleAt(float x, float y, float prevX, float prevY) {
    Particle p{};
    p.x = x, p.y = y, p.prevX = prevX, p.prevY = prevY;
    return p;
}

/*
 * Folds a particle store into one number by feeding each field, as a 32-bit word, through a single
 * running hash, so both the values and their order count.
 */
#include "model/digest.hpp"

#include <cstring>

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

struct Fnv1a {
    uint64_t hash = kOffsetBasis;
    void word(uint32_t value) {  // low byte first, whatever the machine's byte order
        for (int k = 0; k < 4; ++k) {
            hash ^= (value >> (8 * k)) & 0xffu;
            hash *= kPrime;
        }
    }
    // Takes the bits, not the value: 0.0 and -0.0 compare equal but hash differently.
    void number(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        word(bits);
    }
};

}  // namespace

uint64_t stateDigest(const std::vector<Particle>& store) {
    Fnv1a fnv;
    for (const Particle& p : store) {
        for (const float v : {p.x, p.y, p.prevX, p.prevY, p.velX, p.velY, p.dispX, p.dispY,
                              p.density, p.nearDensity, p.pressure, p.nearPressure})
            fnv.number(v);
        // The length goes before the records, marking where this list ends and the next particle's
        // floats begin.
        fnv.word(static_cast<uint32_t>(p.neighbors.size()));
        for (const Neighbor& n : p.neighbors) {
            fnv.number(n.dist);
            fnv.word(n.i);
            fnv.word(n.j);
            fnv.number(n.q);
            fnv.number(n.q2);
        }
    }
    return fnv.hash;
}

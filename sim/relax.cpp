#include "sim/relax.hpp"

#include <cstddef>
#include <vector>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/neighbors.hpp"
#include "sim/relax_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define PLIVORA_X86 1
#endif

// The pressures again, compact and side by side (pressure, near-pressure of particle k at
// 2k, 2k + 1) for the vector relaxation.
static std::vector<float> pressurePairs;

void computePressures() {
    pressurePairs.resize(2 * particles.size());
    for (size_t k = 0; k < particles.size(); ++k) {
        Particle& p = particles[k];
        p.pressure = static_cast<float>((static_cast<double>(p.density) - kRestDensity) *
                                        static_cast<double>(kStiffness));
        p.nearPressure = static_cast<float>(static_cast<double>(p.nearDensity) * kNearStiffness);
        pressurePairs[2 * k] = p.pressure;
        pressurePairs[2 * k + 1] = p.nearPressure;
    }
}

// The strength D of one pair, formed in double and rounded once.
static inline float pairStrength(const Neighbor& pair, const Particle& a, const Particle& b) {
    const double pressures = static_cast<double>(a.pressure) + b.pressure;
    const double nearPressures = static_cast<double>(a.nearPressure) + b.nearPressure;
    return static_cast<float>(pair.q * pressures + pair.q2 * nearPressures);
}

void relaxPairs() {
    for (Particle& a : particles) {
        float sumX = 0.0f, sumY = 0.0f;  // a's share, subtracted once after its list
        for (const Neighbor& pair : a.neighbors) {
            Particle& b = particles[pair.j];
            float ux = 0.0f, uy = 1.0f;
            if (pair.dist != 0.0f) {
                const float dx = b.x - a.x;
                const float dy = b.y - a.y;
                ux = static_cast<float>(static_cast<double>(dx) / pair.dist);
                uy = static_cast<float>(static_cast<double>(dy) / pair.dist);
            }
            const float strength = pairStrength(pair, a, b);
            const float ddx = static_cast<float>(static_cast<double>(ux) * strength);
            const float ddy = static_cast<float>(static_cast<double>(uy) * strength);
            sumX += ddx;
            sumY += ddy;
            b.dispX += ddx;
            b.dispY += ddy;
        }
        a.dispX -= sumX;
        a.dispY -= sumY;
    }
}

#ifdef PLIVORA_X86

// The step's accumulation below moves dispX, dispY as a pair of adjacent floats; each
// lane rounds exactly as its scalar twin.
static_assert(offsetof(Particle, dispY) == offsetof(Particle, dispX) + sizeof(float));

static inline __m128 loadPair(const float* p) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}
static inline void storePair(float* p, __m128 v) {
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
}

static std::vector<float> pushes;  // scratch: ddx, ddy of pair m at 2m, 2m + 1

void relaxAcceptedPairs() {
    const AcceptedPairs pairs = acceptedPairs();
    if (activeInstructionSet() != InstructionSet::Avx2 || pairs.rows != particles.size())
        return relaxPairs();
    pushes.resize(2 * size_t{pairs.count} + 16);
    pairPushesAvx2(pairs, pressurePairs.data(), pushes.data());
    // In list order: each partner takes its push at once, each owner its share once at its turn.
    for (uint32_t a = 0; a < pairs.rows; ++a) {
        __m128 sum = _mm_setzero_ps();
        for (uint32_t m = pairs.rowStart[a]; m < pairs.rowStart[a + 1]; ++m) {
            const __m128 push = loadPair(&pushes[2 * size_t{m}]);
            sum = _mm_add_ps(sum, push);
            float* partner = &particles[pairs.j[m]].dispX;
            storePair(partner, _mm_add_ps(loadPair(partner), push));
        }
        float* own = &particles[a].dispX;
        storePair(own, _mm_sub_ps(loadPair(own), sum));
    }
}

#else

void relaxAcceptedPairs() {
    relaxPairs();
}

#endif

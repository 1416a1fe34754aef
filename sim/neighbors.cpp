// Neighbour pass. Every pair is visited: a cull kernel scans each particle's higher-index
// partners many at a time on a structure-of-arrays snapshot of the positions and yields the
// few that pass both axis culls; measurePair then does the exact pair arithmetic for those,
// in increasing j, so every sum is formed in the same order as a pair-by-pair loop would.
#include "sim/neighbors.hpp"

#include <cmath>
#include <vector>

#include "model/constants.hpp"
#include "model/store.hpp"

CullKernel cullKernel = CullKernel::Auto;

// Scratch kept between steps so that a warm step allocates nothing.
static std::vector<float> snapshotX, snapshotY;  // positions, padded for wide loads
static std::vector<uint32_t> candidates;         // partners of one particle passing the culls

static constexpr uint32_t kPadding = 8;  // widest kernel reads 8 lanes

bool cullKernelAvailable(CullKernel kernel) {
#if defined(__x86_64__) || defined(_M_X64)
    if (kernel == CullKernel::Avx2) return __builtin_cpu_supports("avx2");
    return true;
#else
    return kernel == CullKernel::Auto || kernel == CullKernel::Portable;
#endif
}

static CullRow chooseCullRow() {
    switch (cullKernel) {
        case CullKernel::Portable:
            return cullRowPortable;
        case CullKernel::Sse2:
            return cullRowSse2;
        case CullKernel::Avx2:
            return cullRowAvx2;
        case CullKernel::Auto:
            break;
    }
    if (cullKernelAvailable(CullKernel::Avx2)) return cullRowAvx2;
#if defined(__x86_64__) || defined(_M_X64)
    return cullRowSse2;
#else
    return cullRowPortable;
#endif
}

// The exact arithmetic of one pair that passed the culls: every named value rounded once.
static inline void measurePair(uint32_t i, uint32_t j, float xi, float yi, float& ownDensity,
                               float& ownNearDensity) {
    const float dx = snapshotX[j] - xi;
    const float dy = snapshotY[j] - yi;
    const double dxd = dx, dyd = dy;
    const float r2 = static_cast<float>(dxd * dxd + dyd * dyd);
    if (!(r2 < kInteractionRadius * kInteractionRadius)) return;
    const float r = static_cast<float>(std::sqrt(static_cast<double>(r2)));
    const float q = static_cast<float>(1.0 - static_cast<double>(r) / 6.0);  // kernel's own 6
    const double qd = q;
    const float q2 = static_cast<float>(qd * qd);
    const float q3 = static_cast<float>(qd * qd * qd);  // from q, not from the rounded q2
    ownDensity += q2;
    ownNearDensity += q3;
    Particle& partner = particles[j];
    partner.density += q2;
    partner.nearDensity += q3;
    particles[i].neighbors.push_back(Neighbor{r, i, j, q, q2});
}

void findNeighbors() {
    const uint32_t n = static_cast<uint32_t>(particles.size());
    if (n < 2) return;
    snapshotX.resize(n + kPadding);
    snapshotY.resize(n + kPadding);
    candidates.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        snapshotX[k] = particles[k].x;
        snapshotY[k] = particles[k].y;
    }
    const CullRow cullRow = chooseCullRow();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const float xi = snapshotX[i], yi = snapshotY[i];
        const uint32_t count =
            cullRow(snapshotX.data(), snapshotY.data(), i + 1, n, xi, yi, candidates.data());
        float ownDensity = 0.0f, ownNearDensity = 0.0f;
        for (uint32_t c = 0; c < count; ++c) {
            measurePair(i, candidates[c], xi, yi, ownDensity, ownNearDensity);
        }
        particles[i].density += ownDensity;  // own sums added once, after the partners' shares
        particles[i].nearDensity += ownNearDensity;
    }
}

// The neighbour pass, plain: for each particle i, every partner j > i in increasing order,
// culled on x then on y, measured in double and rounded once per stored value. The density
// and near-density sums of i are held in two locals and added once after its row; each
// partner's are added at once. This is the order of summation that fixes every rounding, and
// the fast form in neighbors_fast.cpp reproduces it to the bit.
#include "sim/neighbors.hpp"

#include <cmath>
#include <cstdint>

#include "model/constants.hpp"
#include "model/store.hpp"

void findNeighborsPlain() {
    const uint32_t n = static_cast<uint32_t>(particles.size());
    for (uint32_t i = 0; i + 1 < n; ++i) {
        Particle& a = particles[i];
        float densitySum = 0.0f, nearDensitySum = 0.0f;
        for (uint32_t j = i + 1; j < n; ++j) {
            Particle& b = particles[j];
            const float dx = b.x - a.x;
            if (std::fabs(dx) > kInteractionRadius) continue;
            const float dy = b.y - a.y;
            if (std::fabs(dy) > kInteractionRadius) continue;
            const double dxd = dx, dyd = dy;
            const float r2 = static_cast<float>(dxd * dxd + dyd * dyd);
            if (!(r2 < kInteractionRadius * kInteractionRadius)) continue;
            const float r = static_cast<float>(std::sqrt(static_cast<double>(r2)));
            const float q = static_cast<float>(1.0 - static_cast<double>(r) / kKernelRange);
            const double qd = q;
            const float q2 = static_cast<float>(qd * qd);
            const float q3 = static_cast<float>(qd * qd * qd);  // from q, not from q2
            densitySum += q2;
            nearDensitySum += q3;
            b.density += q2;
            b.nearDensity += q3;
            a.neighbors.push_back(Neighbor{r, i, j, q, q2});
        }
        a.density += densitySum;
        a.nearDensity += nearDensitySum;
    }
}

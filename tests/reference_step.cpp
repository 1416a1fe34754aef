/*
 * Steps the global particle store in place, testing pairs one by one. The search adds each close
 * pair to both densities and records it once, the pressures are computed from those densities, and
 * the relaxation replays the records as displacements. The search only adds, so the integration
 * must first have emptied the lists and densities.
 */
#include "reference_step.hpp"

#include <cmath>

#include "model/constants.hpp"
#include "model/store.hpp"
#include "sim/integrate.hpp"
#include "sim/relax.hpp"

void referenceFindNeighbors() {
    const uint32_t n = static_cast<uint32_t>(particles.size());
    // Written i + 1 < n because n - 1 would wrap round on an empty store.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        Particle& a = particles[i];
        // Float sums depend on order: a's share is gathered here and added once after the loop,
        // b's is added pair by pair.
        float densitySum = 0.0f, nearDensitySum = 0.0f;
        for (uint32_t j = i + 1; j < n; ++j) {
            Particle& b = particles[j];
            const float dx = b.x - a.x;
            if (std::fabs(dx) > kInteractionRadius) continue;
            const float dy = b.y - a.y;
            if (std::fabs(dy) > kInteractionRadius) continue;
            const float r2 =
                static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            // The negated test also drops a NaN, which passes both checks above, and a pair
            // exactly at the radius.
            if (!(r2 < kInteractionRadius * kInteractionRadius)) continue;
            const float r = static_cast<float>(std::sqrt(static_cast<double>(r2)));
            // At r = 3, q is 0.5, q2 0.25 and q3 0.125; each is worked out in double and rounded
            // once.
            const float q = static_cast<float>(1.0 - static_cast<double>(r) / 6.0);
            const float q2 = static_cast<float>(static_cast<double>(q) * q);
            const float q3 = static_cast<float>(static_cast<double>(q) * q * q);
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

void referenceRelaxPairs() {
    for (Particle& a : particles) {
        float sx = 0.0f, sy = 0.0f;
        for (const Neighbor& record : a.neighbors) {
            Particle& b = particles[record.j];
            // Positions must be unchanged since the search, or dx and dy would no longer fit the
            // recorded distance.
            const float dx = b.x - a.x;
            const float dy = b.y - a.y;
            float ux = 0.0f, uy = 1.0f;  // coincident pair: straight up from a to b
            if (record.dist != 0.0f) {
                ux = static_cast<float>(static_cast<double>(dx) / record.dist);
                uy = static_cast<float>(static_cast<double>(dy) / record.dist);
            }
            const float d = static_cast<float>(
                static_cast<double>(record.q) *
                    (static_cast<double>(a.pressure) + static_cast<double>(b.pressure)) +
                static_cast<double>(record.q2) *
                    (static_cast<double>(a.nearPressure) + static_cast<double>(b.nearPressure)));
            // A positive d pushes b away from a, and a takes the opposite sum after its last
            // record.
            const float ddx = static_cast<float>(static_cast<double>(ux) * d);
            const float ddy = static_cast<float>(static_cast<double>(uy) * d);
            sx += ddx;
            sy += ddy;
            b.dispX += ddx;
            b.dispY += ddy;
        }
        a.dispX -= sx;
        a.dispY -= sy;
    }
}

void referenceStep() {
    integrateParticles();
    referenceFindNeighbors();
    computePressures();
    referenceRelaxPairs();
}

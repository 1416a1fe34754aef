// Pressures, and the relaxation in its plain form: each particle's list in index order; every
// record's push is added to the partner at once and collected for the owner, who loses the
// collected sum in one subtraction after its list. That order fixes every rounding; the fast
// form in relax_fast.cpp reproduces it to the bit.
#include "sim/relax.hpp"

#include "model/constants.hpp"
#include "model/store.hpp"

void computePressures() {
    for (Particle& p : particles) {
        p.pressure = static_cast<float>((static_cast<double>(p.density) - kRestDensity) *
                                        static_cast<double>(kStiffness));
        p.nearPressure = static_cast<float>(static_cast<double>(p.nearDensity) * kNearStiffness);
    }
}

void relaxPairsPlain() {
    for (Particle& a : particles) {
        float sumX = 0.0f, sumY = 0.0f;  // a's share, subtracted once after its list
        for (const Neighbor& pair : a.neighbors) {
            Particle& b = particles[pair.j];
            float ux = 0.0f, uy = 1.0f;  // a coincident pair: straight up from a to b
            if (pair.dist != 0.0f) {
                const float dx = b.x - a.x;
                const float dy = b.y - a.y;
                ux = static_cast<float>(static_cast<double>(dx) / pair.dist);
                uy = static_cast<float>(static_cast<double>(dy) / pair.dist);
            }
            const double pressures = static_cast<double>(a.pressure) + b.pressure;
            const double nearPressures = static_cast<double>(a.nearPressure) + b.nearPressure;
            const float strength = static_cast<float>(pair.q * pressures + pair.q2 * nearPressures);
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

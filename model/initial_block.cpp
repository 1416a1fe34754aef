/*
 * Fills the store row by row from the floor up, with one generator giving two draws per particle.
 */
#include "model/initial_block.hpp"

#include "model/constants.hpp"
#include "model/store.hpp"

float jitterFraction(int draw) {
    constexpr float kInverseMax = 1.0f / 32767.0f;
    return static_cast<float>(draw) * kInverseMax;
}

static Particle makeParticle(float x, float y, BlockRandom& random) {
    // Named locals fix the draw order; function arguments would leave it unspecified.
    const float shiftY = jitterFraction(random.next());  // first draw shifts y, second x
    const float shiftX = jitterFraction(random.next());
    return particleAt(x, y, x + shiftX * kJitter, y + shiftY * kJitter);
}

void buildInitialBlock() {
    BlockRandom random;
    for (float y = kFloorY; y <= kCeilingY; y += kBlockSpacing) {
        for (float x = kObstacleRight; x <= kWallRight; x += kBlockSpacing) {
            // A row holds 29 (x from -34 to 50), so 17 full rows and 8 more make 501; later rows
            // break at once.
            if (particles.size() > kBlockCountLimit) break;
            particles.push_back(makeParticle(x, y, random));
        }
    }
}

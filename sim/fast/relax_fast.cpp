// The relaxation, fast: from the neighbour pass's pairs in stepStorage rather than the lists.
// First every pair's push on its own (no sum yet, so any order and width will do; the kernel
// is in kernels_once.hpp), then the pushes summed one pair at a time in list order, partner at
// once and owner once after its row, exactly as the plain form of relax.cpp adds them.
#include <cstddef>
#include <cstdint>

#include "model/store.hpp"
#include "sim/fast/kernels.hpp"
#include "sim/fast/lanes4.hpp"
#include "sim/fast/relax_fast.hpp"
#include "sim/fast/step_storage.hpp"

#ifdef PLIVORA_FAST

void gatherPressures() {
    std::vector<float>& pressures = stepStorage.pressures;
    makeRoom(pressures, 2 * particles.size());
    for (size_t k = 0; k < particles.size(); ++k) {
        pressures[2 * k] = particles[k].pressure;
        pressures[2 * k + 1] = particles[k].nearPressure;
    }
}

uint32_t reloadPairs(uint32_t row) {
    StepStorage& s = stepStorage;
    const uint32_t n = static_cast<uint32_t>(particles.size());
    s.firstRow = row;
    uint32_t at = 0, i = row;
    for (; i < n && (at == 0 || at + particles[i].neighbors.size() <= kChunkPairs); ++i) {
        const NeighborList& list = particles[i].neighbors;
        const size_t most = at + list.size();
        for (auto* array : {&s.pairI, &s.pairJ})
            makeRoom(*array, most);
        for (auto* array : {&s.pairDx, &s.pairDy, &s.pairDist, &s.pairQ})
            makeRoom(*array, most);
        makeRoom(s.pairWeights, 2 * most);
        s.rowStart[i] = at;
        const float *xs = s.xs.data(), *ys = s.ys.data();
        for (const Neighbor& pair : list) {
            s.pairI[at] = pair.i, s.pairJ[at] = pair.j;
            s.pairDx[at] = xs[pair.j] - xs[pair.i];  // the very floats the cull compared
            s.pairDy[at] = ys[pair.j] - ys[pair.i];
            s.pairDist[at] = pair.dist, s.pairQ[at] = pair.q;
            s.pairWeights[2 * size_t{at}] = pair.q2;
            ++at;
        }
    }
    s.endRow = i;
    s.rowStart[i] = at;
    s.pairCount = at;
    return i;
}

void formPushes() {
    StepStorage& s = stepStorage;
    makeRoom(s.pushes, 2 * size_t{s.pairCount});
    const PushInputs pairs{s.pressures.data(), s.pairI.data(),       s.pairJ.data(),
                           s.pairDx.data(),    s.pairDy.data(),      s.pairDist.data(),
                           s.pairQ.data(),     s.pairWeights.data(), s.pairCount};
    activeKernels().pushes(pairs, s.pushes.data());
}

// dispX and dispY of a particle are added as one pair of floats.
static_assert(offsetof(Particle, dispY) == offsetof(Particle, dispX) + sizeof(float));

void sumDisplacements() {
    const StepStorage& s = stepStorage;
    const uint32_t* const rowStart = s.rowStart.data();
    const uint32_t* const pairJ = s.pairJ.data();
    const float* const pushes = s.pushes.data();
    Particle* const store = particles.data();
    using namespace lanes4;
    for (uint32_t a = s.firstRow; a < s.endRow; ++a) {
        FloatPair sum = zeroTwo();
        for (uint32_t m = rowStart[a]; m < rowStart[a + 1]; ++m) {
            const FloatPair push = loadTwo(pushes + 2 * size_t{m});
            float* const partner = &store[pairJ[m]].dispX;
            sum = sum + push;
            storeTwo(partner, loadTwo(partner) + push);
        }
        float* const own = &store[a].dispX;
        storeTwo(own, loadTwo(own) - sum);
    }
}

#endif

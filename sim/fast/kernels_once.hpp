// The fast form's kernels, each written once over a width-typed vocabulary: L is one of the
// lanes*_*.hpp `Lanes`, whose Floats, Doubles, Mask and Indices are L::kCount lanes (Doubles
// half as many, widened). Included by one translation unit per width, and nowhere else: what
// it compiles must stay inside that unit, so there is no inline function outside a template
// here, and no library template anywhere.
//
// Every lane rounds exactly as the plain form's scalar listing: floats widened to double
// exactly, each value formed in double as written and rounded once when it is stored; nothing
// is summed across lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/constants.hpp"
#include "sim/fast/kernels.hpp"

namespace kernels {

// Rows i to i + Rows - 1 at once, sharing the loads of their partners from i + 1 on (the
// lanes where a row would meet itself or a row before it are dropped). Both axis culls as
// one test, max(|dx|, |dy|) <= 6, on the same float differences as the plain form's. Where a
// difference is NaN a lane may pass or fail, by the width's maximum; the plain form passes it
// and its radius test rejects it, as the one after this does.
template <class L, int Rows>
void cullRows(const float* xs, const float* ys, uint32_t i, uint32_t end, uint32_t* out,
              size_t stride, uint32_t counts[]) {
    using Floats = typename L::Floats;
    constexpr unsigned kAll = (1u << L::kCount) - 1;
    Floats x[Rows], y[Rows];
    uint32_t* row[Rows];
    unsigned notSelf[Rows];  // lanes 0 .. r - 1 of the first block are rows i + 1 .. i + r
    for (int r = 0; r < Rows; ++r) {
        x[r] = L::set(xs[i + r]), y[r] = L::set(ys[i + r]);
        row[r] = out + r * stride, notSelf[r] = (kAll << r) & kAll;
    }
    const Floats radius = L::set(kInteractionRadius);
    typename L::Indices index = L::indicesFrom(i + 1);
    for (uint32_t j = i + 1; j < end; j += L::kCount) {
        const Floats xj = L::load(xs + j), yj = L::load(ys + j);
        for (int r = 0; r < Rows; ++r) {
            const unsigned near = bits(max(abs(xj - x[r]), abs(yj - y[r])) <= radius);
            row[r] = storeSurvivors(row[r], index, near & notSelf[r]);
            notSelf[r] = kAll;
        }
        index = next(index);
    }
    for (int r = 0; r < Rows; ++r) {
        counts[r] = static_cast<uint32_t>(row[r] - (out + r * stride));
        if constexpr (L::kPacksByShuffle)  // the radius kernel's last block reads these
            storeWords(row[r], L::setWords(i + r));
    }
}

// A row's survivors a block at a time: the partners' positions from 64-bit loads, the float
// differences and r2 = dx * dx + dy * dy in double rounded once, as the plain form forms
// them, and the pairs with r2 < 36 left-packed into the records, so that they stay in
// increasing j. Lanes past the count hold the row's own particle (the cull put it there, so
// that no block needs a copy of its tail) and are never kept.
//
// Where the lanes cannot left-pack by a variable shuffle (L::kPacksByShuffle false: SSE2 has
// none), packing four values costs more than the lanes save: there is no such kernel, and the
// cull measures the survivors one at a time (cull.cpp).
template <class L>
uint32_t keepInsideRadius(const float* positions, uint32_t i, const uint32_t* partners,
                          uint32_t count, const PairRecords& out, uint32_t at) {
    using Floats = typename L::Floats;
    using Doubles = typename L::Doubles;
    constexpr uint32_t N = L::kCount;
    const Floats xi = L::set(positions[2 * size_t{i}]), yi = L::set(positions[2 * size_t{i} + 1]);
    const Floats radius2 = L::set(kInteractionRadius * kInteractionRadius), row = L::setWords(i);
    // In locals: a vector store may alias anything, so fields of `out` would be read again.
    uint32_t *const pairI = out.pairI, *const pairJ = out.pairJ;
    float *const pairDx = out.pairDx, *const pairDy = out.pairDy, *const pairR2 = out.pairR2;
    for (uint32_t c = 0; c < count; c += N) {
        const uint32_t* block = partners + c;
        const unsigned valid = count - c < N ? (1u << (count - c)) - 1 : (1u << N) - 1;
        Floats xj, yj;
        L::gatherPairs(positions, block, xj, yj);
        const Floats dx = xj - xi, dy = yj - yi;
        const Doubles dxLow = widenLow(dx), dyLow = widenLow(dy);
        const Doubles dxHigh = widenHigh(dx), dyHigh = widenHigh(dy);
        const Floats r2 = narrow(dxLow * dxLow + dyLow * dyLow, dxHigh * dxHigh + dyHigh * dyHigh);
        const unsigned inside = bits(r2 < radius2) & valid;
        storeWords(pairI + at, row);
        storePacked(pairJ + at, L::loadWords(block), inside);
        storePacked(pairDx + at, dx, inside);
        storePacked(pairDy + at, dy, inside);
        storePacked(pairR2 + at, r2, inside);  // its root comes with the weights
        at += L::setCount(inside);
    }
    return at;
}

// q = 1 - r * (the double nearest 1/6), which rounds to the same float as 1 - r / 6 for every
// float r from 0 to 6 (the kernel test checks all of them); a product is far cheaper.
template <class L>
typename L::Floats kernelOf(typename L::Floats r) {
    const typename L::Doubles one = L::setDoubles(1.0), sixth = L::setDoubles(kInverseKernelRange);
    return narrow(one - widenLow(r) * sixth, one - widenHigh(r) * sixth);
}

// r, q and q2, q3 of every pair, each stage a block ahead of the next: the root of block
// m + 2, the kernel of m + 1 and the weights of m in one round, so that no round waits on its
// own root (lanes past the count read and write the slack). A float square root of a float is
// the double root rounded, q * q of floats the double product rounded (a double holds more
// than 2 x 24 + 2 bits); q3 is formed in double as written, from q.
template <class L>
void measure(const float* pairR2, uint32_t count, float* pairDist, float* pairQ, float* weights) {
    using Floats = typename L::Floats;
    constexpr uint32_t N = L::kCount;
    Floats r = sqrt(L::load(pairR2)), nextR = sqrt(L::load(pairR2 + N));
    Floats q = kernelOf<L>(r);
    for (uint32_t m = 0; m < count; m += N) {
        const Floats afterR = sqrt(L::load(pairR2 + m + 2 * N));
        const Floats nextQ = kernelOf<L>(nextR);
        const typename L::Doubles low = widenLow(q), high = widenHigh(q);
        store(pairDist + m, r);
        store(pairQ + m, q);
        storeInterleaved(weights + 2 * size_t{m}, q * q,
                         narrow(low * low * low, high * high * high));
        r = nextR, nextR = afterR, q = nextQ;
    }
}

// Every pair's push on its own: u = (dx, dy) / r, or (0, 1) for a pair at distance 0 (whose
// lanes divide by zero, then are replaced); the strength D = q (Pa + Pb) + q2 (NPa + NPb) in
// double, rounded once; u * D. A float quotient of floats is the double quotient rounded, and
// so is a float product. The last block may run past the pairs: those lanes are taken as
// particle 0, and their pushes land in the slack, never read.
template <class L>
void pushes(const PushInputs& in, float* out) {
    using Floats = typename L::Floats;
    using Doubles = typename L::Doubles;
    constexpr uint32_t N = L::kCount;
    const Floats zero = L::set(0.0f), one = L::set(1.0f);
    for (uint32_t c = 0; c < in.count; c += N) {
        const uint32_t *owners = in.pairI + c, *partners = in.pairJ + c;
        uint32_t tail[2][N];
        if (in.count - c < N) {
            for (uint32_t k = 0; k < N; ++k) {
                const bool pair = c + k < in.count;
                tail[0][k] = pair ? owners[k] : 0, tail[1][k] = pair ? partners[k] : 0;
            }
            owners = tail[0], partners = tail[1];
        }
        Floats pa, npa, pb, npb;  // the owners' and the partners' pressures and near-pressures
        L::gatherPairs(in.pressures, owners, pa, npa);
        L::gatherPairs(in.pressures, partners, pb, npb);
        const Floats r = L::load(in.pairDist + c), q = L::load(in.pairQ + c);
        const Floats q2 = L::loadEven(in.weights + 2 * size_t{c});
        const typename L::Mask coincident = r == zero;
        const Floats ux = select(coincident, zero, L::load(in.pairDx + c) / r);
        const Floats uy = select(coincident, one, L::load(in.pairDy + c) / r);
        const Doubles low = widenLow(q) * (widenLow(pa) + widenLow(pb)) +
                            widenLow(q2) * (widenLow(npa) + widenLow(npb));
        const Doubles high = widenHigh(q) * (widenHigh(pa) + widenHigh(pb)) +
                             widenHigh(q2) * (widenHigh(npa) + widenHigh(npb));
        const Floats strength = narrow(low, high);
        storeInterleaved(out + 2 * size_t{c}, ux * strength, uy * strength);
    }
}

template <class L>
constexpr Kernels of() {
    if constexpr (L::kPacksByShuffle)
        return {L::kCount,           cullRows<L, 4>, cullRows<L, 1>,
                keepInsideRadius<L>, measure<L>,     pushes<L>};
    else
        return {L::kCount, cullRows<L, 4>, cullRows<L, 1>, nullptr, measure<L>, pushes<L>};
}

}  // namespace kernels

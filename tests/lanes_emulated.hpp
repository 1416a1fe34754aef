// The kernels' vocabulary in plain C++, N lanes of scalars, each lane rounding as the plain
// form's listing does: for the tests, which run the kernels written once at every width, 16
// lanes included, on any processor, against the plain form. It checks what the width changes
// in the kernels (masks, tails, slack, spill), not a backend's instructions.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace emulated {

// Lanes start out unset, so each function below that builds a result writes all N of them before
// returning it.
template <uint32_t N>
struct Floats {
    float v[N];
};
template <uint32_t N>
struct Doubles {  // half the lanes, widened
    double v[N / 2];
};
template <uint32_t N>
struct Mask {
    bool v[N];
};

// One number is enough because the lanes are consecutive: first = 8 with N = 4 stands for 8, 9, 10
// and 11.
template <uint32_t N>
struct Indices {  // the first lane's
    uint32_t first;
};

// Bundles the width, the types and the functions whose arguments name no lane type. The operators
// and functions after it are free templates, found through their arguments' namespace.
template <uint32_t N>
struct Lanes {
    static constexpr uint32_t kCount = N;
    using Floats = emulated::Floats<N>;
    using Doubles = emulated::Doubles<N>;
    using Mask = emulated::Mask<N>;
    using Indices = emulated::Indices<N>;
    static Floats set(float value) {
        Floats out;
        for (float& lane : out.v)
            lane = value;
        return out;
    }
    static Doubles setDoubles(double value) {
        Doubles out;
        for (double& lane : out.v)
            lane = value;
        return out;
    }
    static Floats load(const float* p) {
        Floats out;
        for (uint32_t k = 0; k < N; ++k)
            out.v[k] = p[k];
        return out;
    }
    // Reads p[0], p[2] and so on up to p[2N - 2], so the x of N interleaved pairs; with N = 4 that
    // is elements 0, 2, 4 and 6.
    static Floats loadEven(const float* p) {
        Floats out;
        for (uint32_t k = 0; k < N; ++k)
            out.v[k] = p[2 * k];
        return out;
    }
    static void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                            Floats& second) {
        // The index is widened to size_t before doubling, since 2 * index would wrap in 32 bits
        // from 2^31 on. Index 5 reads base[10] and base[11].
        for (uint32_t k = 0; k < N; ++k) {
            first.v[k] = base[2 * size_t{index[k]}];
            second.v[k] = base[2 * size_t{index[k]} + 1];
        }
    }
    static Indices indicesFrom(uint32_t first) { return {first}; }
};

// Lane by lane: out[k] = f(a[k], b[k]).
template <class Out, class In, class F>
Out eachLane(const In& a, const In& b, F f) {
    Out out;
    // The count comes from the operand's own array, so one helper serves Floats with N lanes and
    // Doubles with N / 2. Out needs at least that many lanes.
    for (size_t k = 0; k < sizeof a.v / sizeof a.v[0]; ++k)
        out.v[k] = f(a.v[k], b.v[k]);
    return out;
}

template <uint32_t N>
Floats<N> operator-(Floats<N> a, Floats<N> b) {
    return eachLane<Floats<N>>(a, b, [](float x, float y) { return x - y; });
}
template <uint32_t N>
Floats<N> operator*(Floats<N> a, Floats<N> b) {
    return eachLane<Floats<N>>(a, b, [](float x, float y) { return x * y; });
}
template <uint32_t N>
Floats<N> operator/(Floats<N> a, Floats<N> b) {
    return eachLane<Floats<N>>(a, b, [](float x, float y) { return x / y; });
}
template <uint32_t N>
Floats<N> max(Floats<N> a, Floats<N> b) {  // SSE's: the second where either is NaN
    // Operand order matters: the comparison is false for equal values too, so max(+0, -0) gives
    // -0. std::max would return the first operand in both the equal and the NaN case.
    return eachLane<Floats<N>>(a, b, [](float x, float y) { return x > y ? x : y; });
}
template <uint32_t N>
Floats<N> abs(Floats<N> a) {
    // eachLane takes two operands, so a is passed twice and the second is ignored; sqrt does the
    // same.
    return eachLane<Floats<N>>(a, a, [](float x, float) { return std::fabs(x); });
}
template <uint32_t N>
Floats<N> sqrt(Floats<N> a) {
    return eachLane<Floats<N>>(a, a, [](float x, float) { return std::sqrt(x); });
}
template <uint32_t N>
Mask<N> operator<=(Floats<N> a, Floats<N> b) {
    // False where either side is NaN, so such a lane drops out of the mask.
    return eachLane<Mask<N>>(a, b, [](float x, float y) { return x <= y; });
}
template <uint32_t N>
Mask<N> operator==(Floats<N> a, Floats<N> b) {
    return eachLane<Mask<N>>(a, b, [](float x, float y) { return x == y; });
}
template <uint32_t N>
Floats<N> select(Mask<N> m, Floats<N> ifTrue, Floats<N> ifFalse) {
    Floats<N> out;
    // The value not chosen leaves no trace, so an infinity or NaN computed in an unwanted lane
    // does not reach the result.
    for (uint32_t k = 0; k < N; ++k)
        out.v[k] = m.v[k] ? ifTrue.v[k] : ifFalse.v[k];
    return out;
}
template <uint32_t N>
unsigned bits(Mask<N> m) {
    unsigned set = 0;
    // Lane k becomes bit k, the numbering storeSurvivors relies on: lanes 0 and 2 set give 5.
    for (uint32_t k = 0; k < N; ++k)
        set |= m.v[k] ? 1u << k : 0u;
    return set;
}
template <uint32_t N>
void store(float* p, Floats<N> a) {
    for (uint32_t k = 0; k < N; ++k)
        p[k] = a.v[k];
}
template <uint32_t N>
void storeInterleaved(float* p, Floats<N> a, Floats<N> b) {
    // Writes 2N floats as a0, b0, a1, b1, the pair layout that gatherPairs reads.
    for (uint32_t k = 0; k < N; ++k)
        p[2 * k] = a.v[k], p[2 * k + 1] = b.v[k];
}

template <uint32_t N>
Doubles<N> operator+(Doubles<N> a, Doubles<N> b) {
    return eachLane<Doubles<N>>(a, b, [](double x, double y) { return x + y; });
}
template <uint32_t N>
Doubles<N> operator-(Doubles<N> a, Doubles<N> b) {
    return eachLane<Doubles<N>>(a, b, [](double x, double y) { return x - y; });
}
template <uint32_t N>
Doubles<N> operator*(Doubles<N> a, Doubles<N> b) {
    return eachLane<Doubles<N>>(a, b, [](double x, double y) { return x * y; });
}
template <uint32_t N>
Doubles<N> widenLow(Floats<N> a) {
    Doubles<N> out;
    // Float to double is exact, so rounding begins only with the arithmetic done on the result.
    for (uint32_t k = 0; k < N / 2; ++k)
        out.v[k] = a.v[k];
    return out;
}
template <uint32_t N>
Doubles<N> widenHigh(Floats<N> a) {
    Doubles<N> out;
    // Takes the upper half: with N = 8, lanes 4 to 7 land in 0 to 3.
    for (uint32_t k = 0; k < N / 2; ++k)
        out.v[k] = a.v[N / 2 + k];
    return out;
}
template <uint32_t N>
Floats<N> narrow(Doubles<N> low, Doubles<N> high) {
    Floats<N> out;
    // Each lane rounds to float here, once. Low must come first for the lanes to return to their
    // places: narrow(widenLow(a), widenHigh(a)) gives a back.
    for (uint32_t k = 0; k < N / 2; ++k) {
        out.v[k] = static_cast<float>(low.v[k]);
        out.v[N / 2 + k] = static_cast<float>(high.v[k]);
    }
    return out;
}

// The partners first + k of the set bits k, lowest first, one by one.
template <uint32_t N>
uint32_t* storeSurvivors(uint32_t* out, Indices<N> block, unsigned set) {
    // set & (set - 1) clears the lowest set bit, and testing for zero first keeps __builtin_ctz
    // from its undefined case. With first = 8 and set = 0b1010 it writes 9 and 11 and returns out
    // + 2, where the next block continues.
    for (; set != 0; set &= set - 1)
        *out++ = block.first + static_cast<uint32_t>(__builtin_ctz(set));
    return out;
}
template <uint32_t N>
Indices<N> next(Indices<N> block) {
    // Steps by a whole block, so successive blocks neither overlap nor leave a gap.
    return {block.first + N};
}

}  // namespace emulated

// The kernels' vocabulary in plain C++, N lanes of scalars, each lane rounding as the plain
// form's listing does: for the tests, which run the kernels written once at every width, 16
// lanes included, on any processor, against the plain form. It checks what the width changes
// in the kernels (masks, tails, slack, spill), not a backend's instructions.
//
// It is no kinder than the real lanes: every load reads and every store writes a whole
// register, as theirs do, and the lanes a left-packing store spills past the set ones hold
// kSpilled (an index past any store, a NaN as a float) where the real ones leave something
// harmless-looking. A kernel that reads its spill, or spills past the slack, then fails the
// tests on any processor, not only on one with the instructions.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace emulated {

inline constexpr uint32_t kSpilled = 0xFFFFFFFFu;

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

template <uint32_t N>
struct Indices {  // the first lane's
    uint32_t first;
};

// Packs: whether the radius kernel is built, as at eight and sixteen lanes and at NEON's and
// WebAssembly's four; SSE2's four have none.
template <uint32_t N, bool Packs = true>
struct Lanes {
    static constexpr uint32_t kCount = N;
    static constexpr bool kPacksByShuffle = Packs;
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
    static Floats loadEven(const float* p) {
        Floats out;
        for (uint32_t k = 0; k < N; ++k)
            out.v[k] = p[2 * k];
        return out;
    }
    static void gatherPairs(const float* base, const uint32_t* index, Floats& first,
                            Floats& second) {
        for (uint32_t k = 0; k < N; ++k) {
            first.v[k] = base[2 * size_t{index[k]}];
            second.v[k] = base[2 * size_t{index[k]} + 1];
        }
    }
    static Indices indicesFrom(uint32_t first) { return {first}; }
    // 32-bit words carried as the bits of floats, copied bit for bit.
    static Floats loadWords(const uint32_t* p) {
        Floats out;
        std::memcpy(out.v, p, sizeof out.v);
        return out;
    }
    static Floats setWords(uint32_t word) {
        Floats out;
        for (float& lane : out.v)
            std::memcpy(&lane, &word, sizeof lane);
        return out;
    }
    static uint32_t setCount(unsigned set) {
        return static_cast<uint32_t>(__builtin_popcount(set));
    }
};

// Lane by lane: out[k] = f(a[k], b[k]).
template <class Out, class In, class F>
Out eachLane(const In& a, const In& b, F f) {
    Out out;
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
    return eachLane<Floats<N>>(a, b, [](float x, float y) { return x > y ? x : y; });
}
template <uint32_t N>
Floats<N> abs(Floats<N> a) {
    return eachLane<Floats<N>>(a, a, [](float x, float) { return std::fabs(x); });
}
template <uint32_t N>
Floats<N> sqrt(Floats<N> a) {
    return eachLane<Floats<N>>(a, a, [](float x, float) { return std::sqrt(x); });
}
template <uint32_t N>
Mask<N> operator<=(Floats<N> a, Floats<N> b) {
    return eachLane<Mask<N>>(a, b, [](float x, float y) { return x <= y; });
}
template <uint32_t N>
Mask<N> operator<(Floats<N> a, Floats<N> b) {
    return eachLane<Mask<N>>(a, b, [](float x, float y) { return x < y; });
}
template <uint32_t N>
Mask<N> operator==(Floats<N> a, Floats<N> b) {
    return eachLane<Mask<N>>(a, b, [](float x, float y) { return x == y; });
}
template <uint32_t N>
Floats<N> select(Mask<N> m, Floats<N> ifTrue, Floats<N> ifFalse) {
    Floats<N> out;
    for (uint32_t k = 0; k < N; ++k)
        out.v[k] = m.v[k] ? ifTrue.v[k] : ifFalse.v[k];
    return out;
}
template <uint32_t N>
unsigned bits(Mask<N> m) {
    unsigned set = 0;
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
    for (uint32_t k = 0; k < N / 2; ++k)
        out.v[k] = a.v[k];
    return out;
}
template <uint32_t N>
Doubles<N> widenHigh(Floats<N> a) {
    Doubles<N> out;
    for (uint32_t k = 0; k < N / 2; ++k)
        out.v[k] = a.v[N / 2 + k];
    return out;
}
template <uint32_t N>
Floats<N> narrow(Doubles<N> low, Doubles<N> high) {
    Floats<N> out;
    for (uint32_t k = 0; k < N / 2; ++k) {
        out.v[k] = static_cast<float>(low.v[k]);
        out.v[N / 2 + k] = static_cast<float>(high.v[k]);
    }
    return out;
}

template <uint32_t N>
void storeWords(uint32_t* p, Floats<N> a) {
    std::memcpy(p, a.v, sizeof a.v);
}
// The set lanes, lowest first, then kSpilled to the register's end: all N stored.
template <uint32_t N>
void storePacked(uint32_t* p, Floats<N> a, unsigned set) {
    uint32_t words[N], packed[N];
    std::memcpy(words, a.v, sizeof words);
    uint32_t n = 0;
    for (uint32_t k = 0; k < N; ++k)
        if (set & (1u << k)) packed[n++] = words[k];
    for (; n < N; ++n)
        packed[n] = kSpilled;
    std::memcpy(p, packed, sizeof packed);
}
template <uint32_t N>
void storePacked(float* p, Floats<N> a, unsigned set) {
    uint32_t words[N];
    storePacked(words, a, set);
    std::memcpy(p, words, sizeof words);
}

// The partners first + k of the set bits k, lowest first, then kSpilled to the register's
// end: all N stored, as the real lanes store them.
template <uint32_t N>
uint32_t* storeSurvivors(uint32_t* out, Indices<N> block, unsigned set) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < N; ++k)
        if (set & (1u << k)) out[n++] = block.first + k;
    for (uint32_t k = n; k < N; ++k)
        out[k] = kSpilled;
    return out + n;
}
template <uint32_t N>
Indices<N> next(Indices<N> block) {
    return {block.first + N};
}

}  // namespace emulated

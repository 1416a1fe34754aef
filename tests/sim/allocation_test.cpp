// Once the neighbour lists have grown, a step must not allocate: counted at operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sim/scene.hpp"
#include "sim/step.hpp"

static std::atomic<long> allocations{0};

// The replacements pair malloc with free; GCC cannot see that the two sides match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

TEST(Allocation, WarmStepsAllocateNothing) {
    restartScene();
    for (int k = 0; k < 3000; ++k)
        stepParticles();  // settled: lists at working size
    const long before = allocations.load();
    for (int k = 0; k < 500; ++k)
        stepParticles();
    EXPECT_EQ(allocations.load() - before, 0);
}

TEST(Allocation, CountingWorks) {
    const long before = allocations.load();
    void* p = ::operator new(16);  // a direct call, which the compiler may not drop
    ::operator delete(p);
    EXPECT_EQ(allocations.load() - before, 1);
}

}  // namespace

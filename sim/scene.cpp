/*
 * Empties the store and resets the pointer, then builds the block.
 */
#include "sim/scene.hpp"

#include "model/initial_block.hpp"
#include "model/store.hpp"
#include "sim/pointer.hpp"

void restartScene() {
    particles.clear();
    resetPointer();
    buildInitialBlock();
}

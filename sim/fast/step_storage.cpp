/*
 * Defines the fast passes' shared arrays, freed by moving in an empty storage.
 */
#include "sim/fast/step_storage.hpp"

StepStorage stepStorage;

void releaseStepStorage() {
    stepStorage = StepStorage{};
}

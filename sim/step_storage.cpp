/*
 * Defines the fast stages' shared storage; releasing assigns a default-constructed one over it.
 */
#include "sim/step_storage.hpp"

StepStorage stepStorage;

void releaseStepStorage() {
    stepStorage = StepStorage{};
}

/*
 * Defines the one global store, empty until something fills it.
 */
#include "model/store.hpp"

std::vector<Particle> particles;

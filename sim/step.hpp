// One step of the liquid, without drawing: the four passes, each in increasing index order.
#pragma once

// At the active instruction-set level (the plain form where no vector unit serves).
void stepParticles();

// The step built from the plain passes alone, whatever the level: the form the fast one must
// equal to the bit.
void stepParticlesPlain();

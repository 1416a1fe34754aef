// The integration pass, fast: the same arithmetic as integrate.cpp, particle by particle, with
// no branch a settled liquid mispredicts.
#pragma once

void integrateParticlesFast();

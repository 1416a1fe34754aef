// One step of the liquid, without drawing: the four passes, each in increasing index order.
#pragma once

void stepParticles();

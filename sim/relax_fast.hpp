// The relaxation's fast form, as stages over stepStorage: the pressures side by side, every
// pair's push, then the pushes summed in the plain form's order.
#pragma once

void gatherPressures();
void formPushes();
void sumDisplacements();

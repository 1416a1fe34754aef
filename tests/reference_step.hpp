// The neighbour and relaxation passes in their plain form, one pair at a time, exactly as the
// algorithm reads. The fast passes must match them bit for bit.
#pragma once

void referenceFindNeighbors();
void referenceRelaxPairs();

// A whole step built from the plain passes.
void referenceStep();

// The instruction-set level the fast passes run at. Every level gives the same results to the
// bit; Portable is the plain pair-by-pair form, the others its fast form with the culls (and,
// for AVX2, the pair values and pushes) eight or four at a time.
#pragma once

enum class InstructionSet { Auto, Portable, Sse2, Avx2 };

// The level asked for, Auto at start; set it through useInstructionSet, which refuses a level
// this CPU cannot run (and activeInstructionSet never returns one).
extern InstructionSet requestedInstructionSet;

bool instructionSetAvailable(InstructionSet level);  // this CPU can run it
// Chooses the level; one the CPU cannot run is refused (false) and the choice stays as it was,
// so no instruction the processor lacks is ever executed.
bool useInstructionSet(InstructionSet level);
InstructionSet activeInstructionSet();                 // Auto resolved to the widest
const char* instructionSetName(InstructionSet level);  // "auto", "portable", "sse2", "avx2"

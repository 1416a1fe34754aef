// The memory the pair records may take. A crowded store has pairs by the billion; grown until
// the kernel refuses, the lists would be killed by its out-of-memory killer (a signal, with no
// word said) long before an allocation fails, unless the process runs under a limit. So every
// list is counted here, and a list that would take the records past what the process may use
// is refused as an allocation the system refused: the script ends with "out of memory at
// line N".
#pragma once

#include <cstddef>

// The bytes the records may take: most of the smallest of the physical memory, the limits the
// process runs under (address space, data, resident set) and its control group's limit.
size_t recordMemoryLimit();

// Counts `bytes` more held by records, or throws std::bad_alloc when they would pass the limit.
void takeRecordMemory(size_t bytes);
void giveRecordMemory(size_t bytes);

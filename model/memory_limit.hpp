// The memory the pair records may take. A crowded store has pairs by the billion; grown until
// the kernel refuses, the lists would be killed by its out-of-memory killer (a signal, with no
// word said) long before an allocation fails, unless the process runs under a limit. So every
// list is counted here, and a list that would take the records past what the process may use
// is refused as an allocation the system refused: the script ends with "out of memory at
// line N".
#pragma once

#include <cstddef>
#include <string>

// The bytes the process may use, SIZE_MAX for no bound: the least of the memory the system
// has available (MemAvailable in /proc/meminfo, and never more than the physical memory), the
// limits the process runs under (address space, data, resident set) and, for its control
// group and each above it, the group's limit less what the group uses. The files are read
// below `root`: "" for the system's own, a test's folder laid out as the system's.
size_t memoryTheProcessMayUse(const std::string& root);

// The bytes the records may take: most of memoryTheProcessMayUse(""), measured once.
size_t recordMemoryLimit();

// Counts `bytes` more held by records, or throws std::bad_alloc when they would pass the limit.
void takeRecordMemory(size_t bytes);
void giveRecordMemory(size_t bytes);

// The bytes the records hold now.
size_t recordMemoryHeld();

// While it lives, the records may take at most `more` bytes beyond what they hold as it is made
// (and never more than the limit): for work beside the liquid shown, which must not take the
// memory that liquid needs.
class RecordMemoryCap {
  public:
    explicit RecordMemoryCap(size_t more);
    ~RecordMemoryCap();
    RecordMemoryCap(const RecordMemoryCap&) = delete;
    RecordMemoryCap& operator=(const RecordMemoryCap&) = delete;

  private:
    size_t outer;
};

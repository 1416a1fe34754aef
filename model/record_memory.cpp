#include "model/record_memory.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <string>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// A number of bytes as a control group writes one ("max" is none).
size_t limitIn(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word[0] < '0' || word[0] > '9') return kNoLimit;
    const unsigned long long bytes = std::stoull(word);
    return bytes > kNoLimit ? kNoLimit : static_cast<size_t>(bytes);
}

// The smallest limit of the process's control group and of every group above it, in both
// forms of the control groups' file system.
size_t controlGroupLimit() {
    size_t least = kNoLimit;
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string root, file;
        if (controllers.empty()) {
            root = "/sys/fs/cgroup", file = "/memory.max";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            root = "/sys/fs/cgroup/memory", file = "/memory.limit_in_bytes";
        } else {
            continue;
        }
        for (;;) {
            least = std::min(least, limitIn(root + path + file));
            const size_t up = path.find_last_of('/');
            if (up == std::string::npos || path == "/") break;
            path = up == 0 ? "/" : path.substr(0, up);
        }
    }
    return least;
}

size_t available() {
    size_t least = kNoLimit;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        least = static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
    // The resident set's limit too: the kernel does not hold a process to it, so this does.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA, RLIMIT_RSS}) {
        struct rlimit limit {};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            least = std::min(least, static_cast<size_t>(limit.rlim_cur));
    }
    return std::min(least, controlGroupLimit());
}
#else
// Elsewhere (WebAssembly's heap among them) an allocation past the memory fails by itself.
size_t available() {
    return kNoLimit;
}
#endif

size_t held = 0;

}  // namespace

size_t recordMemoryLimit() {
    // Room beside the records for the program, the store and the fast form's working storage
    // (a chunk of pairs, a few MiB): an eighth, and never less than 64 MiB.
    static const size_t limit = [] {
        const size_t total = available();
        if (total == kNoLimit) return kNoLimit;
        const size_t room = std::max<size_t>(total / 8, size_t{64} << 20);
        return total > room ? total - room : 0;
    }();
    return limit;
}

void takeRecordMemory(size_t bytes) {
    if (bytes > recordMemoryLimit() - held) throw std::bad_alloc();
    held += bytes;
}

void giveRecordMemory(size_t bytes) {
    held -= std::min(bytes, held);
}

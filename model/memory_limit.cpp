#include "model/memory_limit.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// A file's first word as a number of bytes, or kNoLimit where there is none: the file missing,
// or a word that is not a number ("max", a control group's word for none).
size_t bytesIn(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    unsigned long long bytes = 0;
    if (!(in >> word)) return kNoLimit;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), bytes);
    if (error != std::errc() || end != word.data() + word.size() || bytes > kNoLimit)
        return kNoLimit;
    return static_cast<size_t>(bytes);
}

// The number after `key` on its line of a file of "key value" lines (/proc/meminfo,
// memory.stat), times `unit`; kNoLimit where the file or the key is missing.
size_t fieldIn(const std::string& path, const std::string& key, size_t unit) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        unsigned long long value = 0;
        if (words >> name >> value && name == key)
            return value > kNoLimit / unit ? kNoLimit : static_cast<size_t>(value) * unit;
    }
    return kNoLimit;
}

// Where each form of the control groups' file system keeps a group's memory, and its words.
struct GroupForm {
    const char* mount;
    const char* limitFile;
    const char* usageFile;
    const char* inactiveKey;  // in memory.stat
};
constexpr GroupForm kUnified{"/sys/fs/cgroup", "/memory.max", "/memory.current", "inactive_file"};
constexpr GroupForm kFirstForm{"/sys/fs/cgroup/memory", "/memory.limit_in_bytes",
                               "/memory.usage_in_bytes", "total_inactive_file"};

// What one control group leaves: its limit less what it uses, the file cache it holds and
// would give back before a kill (its inactive part) not counted as used. kNoLimit for none.
size_t groupRoom(const std::string& dir, const GroupForm& form) {
    const size_t limit = bytesIn(dir + form.limitFile);
    if (limit == kNoLimit) return kNoLimit;
    size_t used = bytesIn(dir + form.usageFile);
    if (used == kNoLimit) return limit;  // no word of what it uses: the limit alone
    const size_t inactive = fieldIn(dir + "/memory.stat", form.inactiveKey, 1);
    if (inactive != kNoLimit) used -= std::min(used, inactive);
    return limit > used ? limit - used : 0;
}

// The least room left by the process's control group and every group above it, in both forms.
size_t controlGroupRoom(const std::string& root) {
    size_t least = kNoLimit;
    std::ifstream groups(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool unified = controllers.empty();
        if (!unified && ("," + controllers + ",").find(",memory,") == std::string::npos) continue;
        const GroupForm& form = unified ? kUnified : kFirstForm;
        for (;;) {
            const std::string dir = root + form.mount + (path == "/" ? "" : path);
            least = std::min(least, groupRoom(dir, form));
            const size_t up = path.find_last_of('/');
            if (up == std::string::npos || path == "/") break;
            path = up == 0 ? "/" : path.substr(0, up);
        }
    }
    return least;
}
#endif

size_t held = 0;
size_t cap = SIZE_MAX;  // a RecordMemoryCap's, while one lives

}  // namespace

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
size_t memoryTheProcessMayUse(const std::string& root) {
    // What the system has to give now, not its total: memory other processes hold is not
    // ours, and past what is available the kernel's killer ends the process with no word.
    size_t least = fieldIn(root + "/proc/meminfo", "MemAvailable:", 1024);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        least = std::min(least, static_cast<size_t>(pages) * static_cast<size_t>(pageSize));
    // The resident set's limit too: the kernel does not hold a process to it, so this does.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA, RLIMIT_RSS}) {
        struct rlimit limit {};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            least = std::min(least, static_cast<size_t>(limit.rlim_cur));
    }
    return std::min(least, controlGroupRoom(root));
}
#else
// Elsewhere (WebAssembly's heap among them) an allocation past the memory fails by itself.
size_t memoryTheProcessMayUse(const std::string&) {
    return kNoLimit;
}
#endif

size_t recordMemoryLimit() {
    // Room beside the records for the program, the store and the fast form's working storage
    // (a chunk of pairs, a few MiB): an eighth, and never less than 64 MiB. Measured once, as
    // the first records are made.
    static const size_t limit = [] {
        const size_t total = memoryTheProcessMayUse("");
        if (total == kNoLimit) return kNoLimit;
        const size_t room = std::max<size_t>(total / 8, size_t{64} << 20);
        return total > room ? total - room : 0;
    }();
    return limit;
}

void takeRecordMemory(size_t bytes) {
    const size_t most = std::min(recordMemoryLimit(), cap);
    if (held > most || bytes > most - held) throw std::bad_alloc();
    held += bytes;
}

void giveRecordMemory(size_t bytes) {
    held -= std::min(bytes, held);
}

size_t recordMemoryHeld() {
    return held;
}

RecordMemoryCap::RecordMemoryCap(size_t more) : outer(cap) {
    cap = std::min(outer, held + std::min(more, SIZE_MAX - held));
}

RecordMemoryCap::~RecordMemoryCap() {
    cap = outer;
}

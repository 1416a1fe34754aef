// The frozen digests of tests/data/golden_digests.txt, by name.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tool_runner.hpp"

// The digest named `name` as its `digest` line writes it ("0x" and 16 hex digits); throws
// for a name the file lacks, so a test never compares with nothing.
inline std::string goldenDigestText(const std::string& name) {
    const std::string digests = readFile(PLIVORA_TEST_DATA "/golden_digests.txt");
    const std::string key = "\n" + name + " ";
    const std::size_t at = ("\n" + digests).find(key);
    if (at == std::string::npos) throw std::runtime_error("no golden digest " + name);
    return digests.substr(at + key.size() - 1, 18);
}

inline std::uint64_t goldenDigest(const std::string& name) {
    return std::strtoull(goldenDigestText(name).c_str(), nullptr, 16);
}

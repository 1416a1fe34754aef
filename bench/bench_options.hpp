// plivora-bench's own command line: -h, --help and --version answered in its own words, and
// the exit status of a bad one. Everything else is Google Benchmark's (--benchmark_filter and
// the rest of its --benchmark_ options), passed through to it.
#pragma once

#include <optional>

// The exit status when the command line is one plivora-bench answers itself (its help or
// version printed), otherwise nothing and the benchmarks run.
std::optional<int> answerOwnOptions(int argc, char** argv);

// A command line Google Benchmark left unread: said in one line with the usage, exit status 2.
constexpr int kBadCommandLine = 2;
void refuseCommandLine();

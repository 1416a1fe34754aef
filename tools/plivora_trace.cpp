// plivora-trace [SCRIPT]: runs a trace script (see trace_script.hpp) from the file, or from
// standard input, and prints its dumps. Exit 0, or 2 on an unreadable file or line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/trace_script.hpp"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: plivora-trace [SCRIPT]\n");
        return 2;
    }
    FILE* in = stdin;
    const char* name = "standard input";
    if (argc == 2) {
        name = argv[1];
        in = std::fopen(name, "r");
        if (in == nullptr) {
            std::fprintf(stderr, "plivora-trace: cannot read %s: %s\n", name, std::strerror(errno));
            return 2;
        }
    }

    startTrace();
    char* buffer = nullptr;
    size_t capacity = 0;
    std::size_t lineNumber = 0;
    std::string out, why;
    int status = 0;
    for (;;) {
        errno = 0;
        const ssize_t length = getline(&buffer, &capacity, in);
        if (length < 0) break;
        ++lineNumber;
        std::string_view line(buffer, static_cast<std::size_t>(length));
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        out.clear();
        why.clear();
        const bool ok = runTraceLine(line, out, why);
        std::fwrite(out.data(), 1, out.size(), stdout);  // what a line printed stays printed
        if (!ok) {
            std::fflush(stdout);
            std::fputs(traceLineError(lineNumber, line, why).c_str(), stderr);
            status = 2;
            break;
        }
    }
    if (status == 0 && std::ferror(in)) {
        std::fflush(stdout);
        std::fprintf(stderr, "plivora-trace: cannot read %s: %s\n", name, std::strerror(errno));
        status = 2;
    }
    std::free(buffer);
    if (in != stdin) std::fclose(in);
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "plivora-trace: cannot write the output\n");
        status = 1;
    }
    return status;
}

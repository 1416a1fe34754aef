// Runs the real plivora-trace binary on a script and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of this test process's own for its scratch files, made by mkdtemp and removed at
// exit. A name made of the pid alone is not unique: a process in another pid namespace (a
// container or sandbox beside this one, sharing /tmp) may have the same pid, and two tests then
// wrote and removed one file between them, failing now and then on a busy machine.
inline const std::string& scratchFolder() {
    // Never destroyed: the handler that removes the folder runs after static destructors.
    static const std::string* folder = [] {
        const char* dir = std::getenv("TMPDIR");
        auto* made =
            new std::string(std::string(dir && *dir ? dir : "/tmp") + "/plivora-test-XXXXXX");
        if (mkdtemp(made->data()) == nullptr) {
            std::perror(("cannot make a scratch folder " + *made).c_str());
            std::abort();
        }
        static const pid_t owner = getpid();  // a forked child that exits leaves it be
        std::atexit([] {
            if (getpid() != owner) return;
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

inline std::string scratchPath(const std::string& name) {
    return scratchFolder() + "/" + name;
}

// Runs the shell's `plivora-trace ARGUMENTS < INPUT > OUTPUT` (the words already quoted), with
// the output to a scratch file unless `output` names another, such as /dev/full.
inline ToolRun runToolWith(const std::string& arguments, const std::string& input = "/dev/null",
                           const std::string& output = "") {
    const std::string outPath = output.empty() ? scratchPath("out") : output,
                      errPath = scratchPath("err");
    const std::string command = std::string("'") + PLIVORA_TRACE_TOOL + "' " + arguments + " < '" +
                                input + "' > '" + outPath + "' 2> '" + errPath + "'";
    ToolRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (output.empty()) run.out = readFile(outPath), std::remove(outPath.c_str());
    run.err = readFile(errPath);
    std::remove(errPath.c_str());
    return run;
}

// `argument` is the file name handed to the tool; empty means the script goes to stdin.
inline ToolRun runToolOn(const std::string& script, const std::string& argument = "{script}") {
    const std::string scriptPath = scratchPath("script"), outPath = scratchPath("out"),
                      errPath = scratchPath("err");
    std::ofstream(scriptPath, std::ios::binary) << script;
    std::string command = std::string("'") + PLIVORA_TRACE_TOOL + "'";
    if (argument.empty()) {
        command += " < '" + scriptPath + "'";
    } else {
        command += " '" + (argument == "{script}" ? scriptPath : argument) + "'";
    }
    command += " > '" + outPath + "' 2> '" + errPath + "'";
    ToolRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    std::remove(scriptPath.c_str());
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

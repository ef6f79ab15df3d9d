// Runs vrltool (or another program of the build) as a user would: arguments exact, standard input
// empty or a pseudo-terminal, optionally as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vrl::test {

struct ToolRun {
    int status = -1;  // the exit status; 128 + N after signal N
    std::string out;  // standard output (on a terminal: everything the terminal showed)
    std::string err;  // standard error
};

struct ToolRunOptions {
    std::string dir = ".";       // the working folder
    bool unprivileged = false;   // as user and group 65534 when the test runs as root
    bool terminal = false;       // standard input, output and error on a pseudo-terminal
    std::string typed;           // typed on the terminal once `prompt` was shown
    std::string prompt = "[y/N] ";
    int interruptAfterMs = -1;   // SIGINT after this long (-1: never)
};

// Runs program (a path) with args to its end; killed after 60 s.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& args, const ToolRunOptions& options);
// runProgram of the built vrltool.
ToolRun runVrltool(const std::vector<std::string>& args, const ToolRunOptions& options);

// True when the test runs as root (file modes then do not stop it; unprivileged runs do).
bool runningAsRoot();
// Writes bytes to path with mode; true when written.
bool writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
std::string readFile(const std::string& path);

}  // namespace vrl::test

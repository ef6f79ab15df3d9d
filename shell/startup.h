// The program's start-up, message loop and shutdown.
#pragma once

#include <functional>
#include <string>

namespace vrl {

struct StartupOptions {
    std::string socketPath;             // the driver socket; empty: the default path
    std::function<void()> beforeLoop;   // runs on the window thread just before the message loop (tests)
};

// Runs the program: start-up steps, the message loop, shutdown. Returns the exit code
// (0 after a normal end, 8 after a start-up failure, 1 when the main window cannot be made).
int runProgram(int argc, const char* const* argv, const StartupOptions& options = {});

// Ends a failed start-up: beep, the message (when given), release what was opened; returns 8.
int fatalExit(const char* text);

}  // namespace vrl

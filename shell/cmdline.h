// The command line of vrlnpm: /I /L /M /P /X /Z, with "/" or "-", letters in either case.
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

constexpr int SONG_PATH_SIZE = 34;  // up to 33 characters and a terminating NUL

struct CommandLineOptions {
    uint8_t delaySource = 0;       // 0 default; 1 /I waits through the interface driver; 2 /L through the timer
    bool saveAsMidi = false;       // /M
    bool externalControl = false;  // /X: songFlags 0x80
    bool simulate = false;         // /Z: MPU.SIM from the start
    char songPath[SONG_PATH_SIZE] = {};  // /P: the text from the argument's fourth character on
};

constexpr int CMDLINE_OK = 0;
constexpr int CMDLINE_INCORRECT = 1;

// Applies args[first..count) in order (later options override earlier ones). On a wrong argument
// returns CMDLINE_INCORRECT with errorText "Incorrect input parm: %.12s\n" naming it.
[[nodiscard]] int parseCommandLine(int count, const char* const* args, CommandLineOptions& options,
                                   std::string& errorText, int first = 1);

}  // namespace vrl

/*
 * Walks the arguments from first up to count and writes each recognised option straight into
 * options, stopping at the first one it cannot accept. The second character picks the option, and
 * a rejected argument goes through incorrect, which builds the message and supplies the return
 * code. Options applied before the rejected argument stay set, so after a failure the caller can
 * find options partly changed.
 */
#include "shell/cmdline.h"

#include <cstdio>
#include <cstring>

namespace vrl {

namespace {

int incorrect(const char* arg, std::string& errorText) {
    char text[64];
    std::snprintf(text, sizeof text, "Incorrect input parm: %.12s\n", arg);
    errorText = text;
    return CMDLINE_INCORRECT;
}

}  // namespace

int parseCommandLine(int count, const char* const* args, CommandLineOptions& options, std::string& errorText,
                     int first) {
    errorText.clear();
    for (int i = first; i < count; ++i) {
        const char* arg = args[i] != nullptr ? args[i] : "";
        if (arg[0] != '/' && arg[0] != '-') return incorrect(arg, errorText);
        switch (arg[1]) {
            case 'i':
            case 'I':
                options.delaySource = 1;
                break;
            case 'l':
            case 'L':
                options.delaySource = 2;
                break;
            case 'm':
            case 'M':
                options.saveAsMidi = true;
                break;
            case 'x':
            case 'X':
                options.externalControl = true;
                break;
            case 'z':
            case 'Z':
                options.simulate = true;
                break;
            case 'p':
            case 'P': {
                // For "/P:SONG" after is 5, so 4 characters are copied from offset 3. 34 still
                // fits: 33 characters, plus the NUL left by the memset.
                const size_t after = std::strlen(arg + 2);  // separator and path
                if (after > SONG_PATH_SIZE) return incorrect(arg, errorText);
                std::memset(options.songPath, 0, SONG_PATH_SIZE);
                if (after > 1) std::memcpy(options.songPath, arg + 3, after - 1);
                break;
            }
            default:
                return incorrect(arg, errorText);
        }
    }
    return CMDLINE_OK;
}

}  // namespace vrl

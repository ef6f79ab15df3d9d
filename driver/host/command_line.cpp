#include "driver/host/command_line.h"

#include <cstring>

namespace vrl {

const char* const VORLANE_USAGE =
    "usage: vorlane [IRQ [PORT]] [--midi-out alsa[:NAME]|jack[:NAME]|capture:FILE|none]\n"
    "               [--midi-in alsa[:NAME]|jack[:NAME]|inject:FIFO|none] [--socket PATH]\n"
    "               [--fault no-ack|output-stuck]\n"
    "  IRQ and PORT are hexadecimal (default 5 and 330)\n";

namespace {

bool isHex(const char* s) {
    size_t n = std::strlen(s);
    if (n == 0 || n > 4) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

int32_t parseCommandLine(int argc, const char* const* argv, HostOptions& options, std::string& message) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--midi-out" || arg == "--midi-in" || arg == "--socket" || arg == "--fault") {
            if (!hasValue) {
                message = arg + " needs a value";
                return 1;
            }
            std::string value = argv[++i];
            if (arg == "--socket") {
                if (value.empty()) {
                    message = "--socket needs a path";
                    return 1;
                }
                options.socketPath = value;
            } else if (arg == "--fault") {
                if (value == "no-ack") options.faults.noAck = true;
                else if (value == "output-stuck") options.faults.outputStuck = true;
                else {
                    message = "unknown fault: " + value;
                    return 1;
                }
            } else {
                bool output = arg == "--midi-out";
                if (!parseWire(value, output, output ? options.out : options.in)) {
                    message = "not a MIDI " + std::string(output ? "output" : "input") + " wire: " + value;
                    return 1;
                }
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            message = "unknown option: " + arg;
            return 1;
        }
        if (positional == 2 || !isHex(argv[i])) {
            message = "unexpected argument: " + arg;
            return 1;
        }
        options.deviceText += " " + arg;
        ++positional;
    }
    return 0;
}

}  // namespace vrl

/*
 * Turns the argument list into a HostOptions and holds the two texts meant for the user.
 * parseCommandLine() makes one pass from left to right: an option with a value consumes two
 * arguments, and whatever is not an option must be a hexadecimal number, of which at most two are
 * accepted. It stops at the first error with a message, leaving in the options what was parsed
 * before it.
 */
#include "driver/host/command_line.h"

#include <cstring>

namespace vrl {

const char* const VORLANE_USAGE =
    "usage: vorlane [IRQ [PORT]] [--midi-out alsa[:NAME]|jack[:NAME]|capture:FILE|none]\n"
    "               [--midi-in alsa[:NAME]|jack[:NAME]|inject:FIFO|none] [--socket PATH]\n"
    "               [--fault no-ack|output-stuck]\n"
    "  IRQ and PORT are hexadecimal (default 5 and 330)\n";

const char* const VORLANE_HELP =
    "usage: vorlane [IRQ [PORT]] [OPTIONS]\n"
    "The MIDI interface driver: an MPU-401 interface in UART mode, wired to real MIDI, serving the device\n"
    "VORLANE$ to vrlnpm and vrltool on a private socket. SIGTERM or Ctrl-C ends it.\n"
    "\n"
    "  IRQ PORT              the interface's interrupt and base port, hexadecimal (default 5 and 330)\n"
    "  --midi-out WIRE       where MIDI OUT goes:\n"
    "                          alsa[:NAME]   an ALSA sequencer port \"VORLANE MIDI Out\", connected to the\n"
    "                                        first port whose name contains NAME\n"
    "                          jack[:NAME]   a JACK port of the client \"VORLANE\", connected to the first port\n"
    "                                        containing NAME (when it appears later, then); without NAME to\n"
    "                                        the first physical MIDI playback port\n"
    "                          capture:FILE  every byte written to FILE as \"NANOSECONDS HH\" (tests)\n"
    "                          none          nowhere\n"
    "                        default: ALSA where /dev/snd/seq exists, else JACK where a server answers\n"
    "  --midi-in WIRE        where MIDI IN comes from: alsa[:NAME], jack[:NAME] (without NAME the first\n"
    "                        physical MIDI capture port), inject:FIFO (bytes written to the pipe), none\n"
    "  --socket PATH         serve on PATH instead of $XDG_RUNTIME_DIR/VORLANE$\n"
    "  --fault no-ack|output-stuck\n"
    "                        an interface that never acknowledges, or whose output never gets ready (tests)\n"
    "  --help                this text\n";

namespace {

// Accepts one to four hex digits, so the value fits 16 bits: 330 passes, while 0x330 fails at the
// x and 10000 is too long.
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
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after the flag is set, so a wrong argument later in the line still
            // returns 1.
            options.help = true;
            continue;
        }
        if (arg == "--midi-out" || arg == "--midi-in" || arg == "--socket" || arg == "--fault") {
            if (!hasValue) {
                message = arg + " needs a value";
                return 1;
            }
            // Takes the next argument whatever it looks like, even with a leading dash, and steps
            // i past it.
            std::string value = argv[++i];
            if (arg == "--socket") {
                if (value.empty()) {
                    message = "--socket needs a path";
                    return 1;
                }
                options.socketPath = value;
            } else if (arg == "--fault") {
                // Faults add up: giving --fault twice with different values sets both.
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
        // A lone dash does not count as an option; it falls through to isHex() and is refused
        // there as an unexpected argument.
        if (arg.size() > 1 && arg[0] == '-') {
            message = "unknown option: " + arg;
            return 1;
        }
        // The first number is the IRQ and the second the port, wherever they stand among the
        // options; a third is refused.
        if (positional == 2 || !isHex(argv[i])) {
            message = "unexpected argument: " + arg;
            return 1;
        }
        // Appends to the program name already in the field: vorlane 5 --midi-out none 330 gives
        // "vorlane 5 330", and without numbers it stays "vorlane".
        options.deviceText += " " + arg;
        ++positional;
    }
    return 0;
}

}  // namespace vrl

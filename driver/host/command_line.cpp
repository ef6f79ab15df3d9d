/*
 * Turns the program's arguments into HostOptions in one pass from left to right. Options fill
 * their own fields, while IRQ and PORT are checked for their form only and collected as text in
 * deviceText. The first wrong argument ends the pass with a message, and what was set before it
 * stays set.
 */
#include "driver/host/command_line.h"

#include <cstring>

namespace vrl {

const char* const VORLANE_USAGE =
    "usage: vorlane [IRQ [PORT]] [--midi-out alsa[:NAME]|jack[:NAME]|capture:FILE|none]\n"
    "               [--midi-in alsa[:NAME]|jack[:NAME]|inject:FIFO|none] [--socket PATH]\n"
    "               [--fault no-ack|output-stuck] [--help] [--version]\n"
    "  IRQ and PORT are hexadecimal (default 5 and 330)\n";

const char* const VORLANE_HELP =
    "usage: vorlane [IRQ [PORT]] [OPTIONS]\n"
    "The MIDI interface driver: an MPU-401 interface in UART mode, wired to real MIDI, serving the device\n"
    "VORLANE$ to vrlnpm and vrltool on a private socket. SIGTERM or Ctrl-C ends it.\n"
    "\n"
    "  IRQ PORT              the interface's interrupt (1 to F) and base port, both hexadecimal\n"
    "                        (default 5 and 330)\n"
    "  --midi-out WIRE       where MIDI OUT goes:\n"
    "                          alsa[:NAME]   the ALSA sequencer port \"VORLANE MIDI Out\" of the client\n"
    "                                        \"VORLANE\", connected to the first port whose name\n"
    "                                        (CLIENT:PORT) contains NAME, now or when it appears later,\n"
    "                                        and again when it comes back after it went; without NAME to\n"
    "                                        the first hardware MIDI port\n"
    "                          jack[:NAME]   the JACK port \"VORLANE MIDI Out\" of the client \"VORLANE\",\n"
    "                                        connected to the first port whose name contains NAME, now or\n"
    "                                        when it appears later, and again when it comes back; without\n"
    "                                        NAME to the first physical MIDI playback port\n"
    "                          capture:FILE  every byte written to FILE as \"NANOSECONDS HH\" (tests)\n"
    "                          none          nowhere\n"
    "  --midi-in WIRE        where MIDI IN comes from:\n"
    "                          alsa[:NAME]   the ALSA port \"VORLANE MIDI In\", connected from the first\n"
    "                                        port containing NAME (now, later, or when it comes back);\n"
    "                                        without NAME from the first hardware MIDI port\n"
    "                          jack[:NAME]   the JACK port \"VORLANE MIDI In\", connected from the first\n"
    "                                        port containing NAME (now, later, or when it comes back);\n"
    "                                        without NAME from the first physical MIDI capture port\n"
    "                          inject:FIFO   the bytes written to the named pipe FIFO (tests)\n"
    "                          none          nothing comes in\n"
    "                        default for both: ALSA where /dev/snd/seq exists, else JACK where a server\n"
    "                        answers, else none (the driver runs, and says that nothing is connected)\n"
    "  --socket PATH         serve on PATH instead of $XDG_RUNTIME_DIR/VORLANE$\n"
    "  --fault no-ack|output-stuck\n"
    "                        an interface that never acknowledges, or whose output never gets ready (tests)\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "Exit status: 0 after SIGTERM or Ctrl-C, 1 when the driver cannot start, 2 a wrong command line.\n";

namespace {

// Accepts 1 to 4 hexadecimal digits in either case, so "330" and "f" pass while "0x330" fails at
// the x and "12345" is too long. Whether the number is a usable IRQ or port is not judged here.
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

// Returns 0, or 1 with a message for the user; the message is left alone on success.
int32_t parseCommandLine(int argc, const char* const* argv, HostOptions& options, std::string& message) {
    int positional = 0;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Tells only that another argument follows, not what it looks like: in "--socket --help"
        // the second word is taken as the path.
        bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            // The pass goes on after this, so a wrong argument later on still gives 1.
            options.help = true;
            continue;
        }
        if (arg == "--version" || arg == "-V") {
            options.version = true;
            continue;
        }
        if (arg == "--midi-out" || arg == "--midi-in" || arg == "--socket" || arg == "--fault") {
            if (!hasValue) {
                message = arg + " needs a value";
                return 1;
            }
            // Steps over the value too, so that the loop does not read it as an argument of its
            // own.
            std::string value = argv[++i];
            if (arg == "--socket") {
                // A quoted empty argument or an unset shell variable can arrive here as a value of
                // length 0.
                if (value.empty()) {
                    message = "--socket needs a path";
                    return 1;
                }
                options.socketPath = value;
            } else if (arg == "--fault") {
                // Each fault sets a flag of its own, so giving the option twice with different
                // values turns on both.
                if (value == "no-ack") options.faults.noAck = true;
                else if (value == "output-stuck") options.faults.outputStuck = true;
                else {
                    message = "unknown fault: " + value;
                    return 1;
                }
            } else {
                // One branch serves both directions; output selects the field to fill and the word
                // in the message.
                bool output = arg == "--midi-out";
                if (!parseWire(value, output, output ? options.out : options.in)) {
                    message = "not a MIDI " + std::string(output ? "output" : "input") + " wire: " + value;
                    return 1;
                }
            }
            continue;
        }
        // A lone "-" is not taken for an option; it goes on to the checks for IRQ and PORT and
        // fails as not hexadecimal.
        if (arg.size() > 1 && arg[0] == '-') {
            message = "unknown option: " + arg;
            return 1;
        }
        // Two are already stored, so a third has no meaning, whatever its form.
        if (positional == 2) {
            message = "unexpected argument: " + arg + " (only IRQ and PORT come before the options)";
            return 1;
        }
        if (!isHex(argv[i])) {
            // positional still counts the arguments accepted so far, so 0 names the IRQ with the
            // example 5, and 1 names the PORT with the example 330.
            message = arg + ": " + (positional == 0 ? "IRQ" : "PORT") +
                      " must be hexadecimal (1 to 4 digits 0-9, A-F; e.g. " + (positional == 0 ? "5" : "330") + ")";
            return 1;
        }
        // Each part is added with a space before it: "vorlane 5 330" appends " 5" and then " 330".
        // With neither given the text stays as the caller passed it.
        options.deviceText += " " + arg;
        ++positional;
    }
    return 0;
}

}  // namespace vrl

// vrltool: the sequencer's core on the command line.
#include <cstdio>
#include <cstring>

#include "app/vrltool/commands.h"

namespace {

// Runs the subcommand named by the first argument, or answers a help or version request itself.
// One constant table feeds the dispatch, the usage block, the summaries of --help and the text of
// help COMMAND, so a new row appears in all of them. The fixed words are tested before the table
// is searched, so a row named "help" would never run. Answers go to standard output with status 0
// and complaints to standard error with status 2; any other outcome is the status that the
// subcommand's function returned.
struct Subcommand {
    // Compared whole and with its letter case, so "List" or "li" finds no row.
    const char* name;
    // Its return value becomes the exit status of the process unchanged.
    int (*run)(int argc, char** argv);
    // Starts with the subcommand's name but leaves out "vrltool", which both places that print it
    // put in front. It has no line break at its end, since they add that too.
    const char* usage;
    const char* summary;  // one line for --help
    // Printed as it stands after the usage line, so it must end with its own line break. It passes
    // through %s, so a percent sign in it needs no doubling.
    const char* details;  // vrltool help COMMAND
};

// Rows are listed in this order by the help texts, and the first matching name wins, so names must
// be unique. The last three fields are all plain strings: swapping two of them still compiles and
// only shows in the output. The texts repeat by hand what the commands parse, so a changed option
// has to be changed here as well; the usage of list, for one, is also held in list_command.cpp for
// its own errors.
const Subcommand subcommands[] = {
    {"list", vrl::commandList, "list FILE [TRACK] [--time]", "the event lists of the used tracks (or of TRACK, 1 to 16)",
     "Loads FILE (.VR or a Standard MIDI File) as the program does and prints, for every track holding\n"
     "events (or just TRACK), a line \"Track N\" and the track's event list as the Track Event Editor shows\n"
     "it. A SysEx dump track prints \"SysEx N bytes\" (its length) instead.\n"
     "\n"
     "Lines of a list:\n"
     "  -                      a separator: before each new kind of event, and twice after a measure's end\n"
     "  * NOTE ON - Ch1 *      a header: the kind and channel of the events below it\n"
     "  INDEX T:DELTA EVENT    an event, in three columns:\n"
     "    INDEX   the byte index of the event in the track's data, from 0\n"
     "    DELTA   the delta time: ticks since the event before it (the song's timebase ticks a beat)\n"
     "    EVENT   what it is, by kind:\n"
     "              C3/60  V64          a note: its name and octave / number, V its velocity (0: off)\n"
     "              Note:N PV:V         a poly after-touch: the note number and its pressure value\n"
     "              NAME: V             a controller change: the controller's name and its value\n"
     "              Pgm:N               a program change: the program number\n"
     "              PV:V                a channel after-touch: the pressure value\n"
     "              LSB:L MSB:M         a pitch bend: its low and high 7 bits (MSB 64 LSB 0 is the centre)\n"
     "              * NULL TIME *       240 ticks without an event\n"
     "              * END MEASURE N (T) *  the end of measure N, which held T ticks\n"
     "              * META EVENT X'TT' Length:L *  a meta event of type TT with L data bytes\n"
     "              * END OF TRACK *    the end of the track's data\n"
     "  --time                 leads every event line with two more columns:\n"
     "    M:B:TTT  the place: measure M, beat B in it, tick TTT in the beat (from 1:1:000)\n"
     "    SECONDS  the time from the song's start, through the song's tempo changes\n"},
    {"info", vrl::commandInfo, "info FILE", "the song's timebase, tempo, meter and its used tracks",
     "Loads FILE and prints these lines:\n"
     "  timebase N      ticks per beat\n"
     "  tempo N         beats per minute\n"
     "  meter N         beats per measure\n"
     "  tracks N        tracks holding events\n"
     "then one line per such track, its columns separated by single blanks:\n"
     "  TRACK USED MEASURES CHANNEL NAME\n"
     "  TRACK     1 to 16\n"
     "  USED      bytes of track data, its END OF TRACK included\n"
     "  MEASURES  whole measures up to the END OF TRACK\n"
     "  CHANNEL   the track's channel byte: 0 plays each event on its own channel, 1 to 16 on that one\n"
     "  NAME      the track's name, trailing blanks cut\n"},
    {"convert", vrl::commandConvert, "convert IN OUT [--force]", "loads IN and saves OUT, .VR or .MID by its extension",
     "Loads IN and saves it as OUT; OUT's extension (.VR or .MID) picks the format, as the program's Save.\n"
     "Nothing is written under another name.\n"
     "  --force  replace OUT if it exists (on a terminal vrltool asks; only \"y\" replaces). A file you\n"
     "           could not write yourself, or one in a folder you cannot write, is never replaced.\n"},
    {"play", vrl::commandPlay, "play FILE [--sim] [--trace] [--socket PATH]", "plays FILE through the driver",
     "Plays FILE as the Play button does, through the vorlane driver (or the simulated interface with\n"
     "--sim), and ends with the song. On a terminal it shows the measure and the time while it plays;\n"
     "at the end it prints a summary. Ctrl-C stops it cleanly (notes off; exit status 130). A play that\n"
     "an error, a lost driver or a refused start stops exits 1.\n"
     "  --sim          the simulated interface: nothing is sent\n"
     "  --trace        print the data trace: commands, bytes sent and received, clock messages\n"
     "  --socket PATH  the driver's socket (default $XDG_RUNTIME_DIR/VORLANE$)\n"},
    {"record", vrl::commandRecord,
     "record OUT --track N --measures M [--repeats R] [--channels LIST] [--overdub SONG] [--count-off BARS] "
     "[--click midi|speaker] [--socket PATH] [--force]",
     "records a take from the driver's MIDI IN and saves it as OUT",
     "Arms and runs a take as Record (or Overdub) and Start Recording do: the Record Setup and Standby\n"
     "dialogs run as in the program, answered from the options. The take lasts until the record length\n"
     "is reached (Ctrl-C stops it as Stop Recording does: what was recorded is saved; exit status 130),\n"
     "then OUT is saved in the format its extension names.\n"
     "  --track N          the record track, 1 to 16\n"
     "  --measures M       the record length in measures\n"
     "  --repeats R        end the take with a jump back, played R more times\n"
     "  --channels LIST    the input channels recorded, e.g. 1-8,10 (the others are left out)\n"
     "  --overdub SONG     play SONG's other tracks while recording; OUT may be SONG itself, which then\n"
     "                     gets the take (no --force needed)\n"
     "  --count-off BARS   bars of click before the take\n"
     "  --click midi|speaker  the click through MIDI OUT or the speaker\n"
     "  --socket PATH      the driver's socket\n"
     "  --force            replace OUT if it exists (never a file you could not write)\n"},
    {"sysex", vrl::commandSysEx,
     "sysex send FILE --track N [--socket PATH] | sysex recv OUT --track N [--request NAME] [--seconds S] "
     "[--socket PATH] [--force]",
     "sends a track's System Exclusive dump, or receives one into a track and saves it",
     "Drives the Bulk Dump/Restore dialog as a user would; its title texts are printed as lines.\n"
     "  send FILE --track N   loads FILE and sends the messages of track N, each after a system\n"
     "                        message command, 5 ms apart, as Send does\n"
     "  recv OUT --track N    receives dumps into track N as Recv does, until S seconds bring no new\n"
     "                        byte (or Ctrl-C); only whole messages are kept; then OUT is saved\n"
     "  --request NAME        the dump request sent when reception starts: None, MX-8, SYNCMAN, DX7,\n"
     "                        TX816, HR-16, TX81Z, SPX90 or U220\n"
     "  --seconds S           the quiet time that ends the reception (default 2)\n"
     "  --socket PATH         the driver's socket\n"
     "  --force               replace OUT if it exists (never a file you could not write)\n"},
    {"ports", vrl::commandPorts, "ports [connect out|in NAME | disconnect out|in] [--socket PATH]",
     "lists the driver's MIDI ports, or connects or disconnects one",
     "Shows the ports the driver's MIDI Out and MIDI In can reach (JACK or ALSA port names), each\n"
     "connected one marked with *, as the program's MIDI Ports dialog does; or sets them. The driver\n"
     "keeps the choice for its next start.\n"
     "  connect out|in NAME   connects MIDI Out (or In) to the port NAME (or the first whose name\n"
     "                        contains NAME), and to it alone\n"
     "  disconnect out|in     connects MIDI Out (or In) to nothing\n"
     "  --socket PATH         the driver's socket\n"},
};

// The stream is a parameter because the same block is an answer on standard output when help was
// asked for, and part of a complaint on standard error after a wrong command line.
void printUsage(FILE* to) {
    std::fprintf(to, "usage:\n");
    // The row of info, for example, gives "  vrltool info FILE".
    for (const Subcommand& s : subcommands) std::fprintf(to, "  vrltool %s\n", s.usage);
}

// vrltool --help: what each command does; vrltool help COMMAND gives the details.
void printHelp() {
    std::printf("vrltool: the Vorlane/2 sequencer's core on the command line.\n\n");
    // Names are padded to nine places so that the summaries line up: "list" gets five blanks of
    // padding and one more as the gap, which puts its summary in column 13. A name longer than
    // nine letters would push its own summary out of line.
    for (const Subcommand& s : subcommands) std::printf("  %-9s %s\n", s.name, s.summary);
    std::printf("\n");
    printUsage(stdout);
    // This text is itself the format string, so a percent sign added to it must be written twice.
    // The kinds listed are the letters given to toolMessage, and the statuses repeat the EXIT_
    // constants of commands.h; they have to change together.
    std::printf("\nvrltool help COMMAND describes a command and its options (\"vrltool help list\" and \"vrltool help\n"
                "info\" their columns). vrltool --version prints the version.\n\n"
                "Messages go to standard error, one line each, as \"KIND: text\", naming the file and the system's\n"
                "reason where there is one:\n"
                "  I  information: something you may want to know\n"
                "  W  warning: the command goes on, but not everything is as the file or you asked\n"
                "  C  confirmation: a question (on a terminal vrltool waits for the answer; only \"y\" is yes)\n"
                "  E  error: the command failed in this\n"
                "No existing file is replaced without --force (or a \"y\" on a terminal).\n\n"
                "Exit status: 0 done, 1 a failed load, save or play (or a file not replaced), 2 a wrong command\n"
                "line, 130 stopped by Ctrl-C.\n");
}

}  // namespace

// Each test below returns when it matches, so the order is the precedence: no argument, version,
// help, the table, then the unknown command.
int main(int argc, char** argv) {
    // Must come first: without an argument argv[1] is no string, and the comparisons below would
    // read through it.
    if (argc < 2) {
        // Written directly in the "KIND: text" form instead of through toolMessage, so it does not
        // raise errorMessageCount; the status is returned right here.
        std::fprintf(stderr, "E: no command given\n");
        printUsage(stderr);
        return vrl::EXIT_USAGE;
    }
    // Recognised only as the first argument. In "vrltool list --version" the word goes to
    // commandList, which answers with its usage error. Arguments after a leading --version are
    // ignored.
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        std::printf("vrltool %s\n", VRL_VERSION);
        return vrl::EXIT_DONE;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printHelp();
        return vrl::EXIT_DONE;
    }
    // The bare word help does the same as --help; with a name after it, that row's details are
    // printed.
    if (std::strcmp(argv[1], "help") == 0) {
        // Also guards the loop below, which reads argv[2].
        if (argc == 2) {
            printHelp();
            return vrl::EXIT_DONE;
        }
        // Only the first name counts: "vrltool help list info" describes list and ignores the
        // rest.
        for (const Subcommand& s : subcommands) {
            if (std::strcmp(argv[2], s.name) != 0) continue;
            // For list this prints "usage: vrltool list FILE [TRACK] [--time]", an empty line and
            // then the details.
            std::printf("usage: vrltool %s\n\n%s", s.usage, s.details);
            return vrl::EXIT_DONE;
        }
        // "vrltool help help" ends here too, because help is a word of main and not a row of the
        // table.
        std::fprintf(stderr, "E: unknown command %s\n", argv[2]);
        printUsage(stderr);
        return vrl::EXIT_USAGE;
    }
    // Dropping the program name makes the subcommand argv[0]: "vrltool list a.mid 3" arrives at
    // commandList with argc 3, "a.mid" at index 1 and "3" at index 2, which is why its loop starts
    // at 1. Nothing is started up before the call; commandList, for instance, calls startCore
    // itself once its arguments are accepted.
    for (const Subcommand& s : subcommands)
        if (std::strcmp(argv[1], s.name) == 0) return s.run(argc - 1, argv + 1);
    // An option placed before the command lands here as well: "vrltool --sim play" reports --sim
    // as the unknown command.
    std::fprintf(stderr, "E: unknown command %s\n", argv[1]);
    printUsage(stderr);
    return vrl::EXIT_USAGE;
}

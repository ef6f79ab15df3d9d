// vrltool: the sequencer's core on the command line.
#include <cstdio>
#include <cstring>

#include "app/vrltool/commands.h"

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const Subcommand subcommands[] = {
    {"list", vrl::commandList, "list FILE [TRACK]"},
    {"info", vrl::commandInfo, "info FILE"},
    {"convert", vrl::commandConvert, "convert IN OUT"},
    {"play", vrl::commandPlay, "play FILE [--sim] [--trace] [--socket PATH]"},
    {"record", vrl::commandRecord,
     "record OUT --track N --measures M [--repeats R] [--channels LIST] [--overdub SONG] [--count-off BARS] "
     "[--click midi|speaker] [--socket PATH]"},
    {"sysex", vrl::commandSysEx,
     "sysex send FILE --track N [--socket PATH] | sysex recv OUT --track N [--request NAME] [--seconds S] "
     "[--socket PATH]"},
};

void printUsage(FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const Subcommand& s : subcommands) std::fprintf(to, "  vrltool %s\n", s.usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "E: no command given\n");
        printUsage(stderr);
        return vrl::EXIT_USAGE;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        return vrl::EXIT_DONE;
    }
    if (std::strcmp(argv[1], "help") == 0) {
        if (argc == 2) {
            printUsage(stdout);
            return vrl::EXIT_DONE;
        }
        for (const Subcommand& s : subcommands) {
            if (std::strcmp(argv[2], s.name) == 0) {
                std::printf("usage: vrltool %s\n", s.usage);
                return vrl::EXIT_DONE;
            }
        }
        std::fprintf(stderr, "E: unknown command %s\n", argv[2]);
        return vrl::EXIT_USAGE;
    }
    for (const Subcommand& s : subcommands)
        if (std::strcmp(argv[1], s.name) == 0) return s.run(argc - 1, argv + 1);
    std::fprintf(stderr, "E: unknown command %s\n", argv[1]);
    printUsage(stderr);
    return vrl::EXIT_USAGE;
}

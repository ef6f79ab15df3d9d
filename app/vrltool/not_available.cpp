// Subcommands whose engine has not been wired in yet; their own files define the real ones.
#include <cstdio>

#include "app/vrltool/commands.h"

namespace vrl {

__attribute__((weak)) int commandPlay(int, char**) {
    std::fprintf(stderr, "E: play is not available yet\n");
    return EXIT_USAGE;
}

__attribute__((weak)) int commandRecord(int, char**) {
    std::fprintf(stderr, "E: record is not available yet\n");
    return EXIT_USAGE;
}

}  // namespace vrl

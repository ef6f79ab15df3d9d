// vrltool play through a real vorlane process, and the help texts of both programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/vorlane_process.h"

namespace {

// What one shell command left behind: its exit status, or -1 when the shell did not exit normally,
// and both output streams.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing output file looks like no
// output.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs command through the shell inside dir and collects its result. The command must arrive
// already quoted, and relative paths in it count from dir. Each call overwrites the two output
// files, so they are read back before the next run.
Ran run(const std::string& dir, const std::string& command) {
    const std::string cmd = "cd '" + dir + "' && " + command + " >vrltool-out.txt 2>vrltool-err.txt";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir + "/vrltool-out.txt"), slurp(dir + "/vrltool-err.txt")};
}

// A song of one measure through the driver: its notes go out, the close of the interface shows no
// box (a reset in UART mode is not acknowledged and is not waited for), and a summary ends it.
TEST(VrltoolPlay, ASongThroughTheDriverEndsWithItsSummaryAndNoBox) {
    vrl::test::VorlaneProcess driver;
    ASSERT_TRUE(driver.start());
    const std::string song = std::string(VRL_MIDI_DIR) + "/midifile-MIDIOkFormat0.mid";
    const Ran r = run(driver.dir, "'" VRL_BIN_DIR "/vrltool' play '" + song + "' --socket '" + driver.socket + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no message: the interface closes without waiting for an acknowledgement";
    // rfind with position 0 tests for a prefix. The prefix stops inside the time, so the remaining
    // digits may vary from run to run.
    EXPECT_EQ(r.out.rfind(song + ": 1 measures in 00:0", 0), 0u) << r.out;
    EXPECT_GE(driver.waitCaptured(6).size(), 6u) << "the notes reached MIDI OUT";
}

TEST(VrltoolHelp, EveryCommandAndOptionIsDescribed) {
    vrl::test::VorlaneProcess scratch;  // only its folder
    const std::string dir = scratch.dir;
    // Each command is paired with fragments its help text must contain. They are looked up one by
    // one as plain substrings, so their order and the text between them are free, but spacing and
    // case count.
    const struct {
        std::string command;
        std::vector<std::string> mentions;
    } cases[] = {
        {"'" VRL_BIN_DIR "/vrltool' --help",
         {"list ", "info ", "convert ", "play ", "record ", "help COMMAND", "--version", "I  information",
          "W  warning", "C  confirmation", "E  error", "--force", "130 stopped by Ctrl-C"}},
        {"'" VRL_BIN_DIR "/vrltool' help list",
         {"--time", "INDEX T:DELTA EVENT", "byte index", "delta time", "Pgm:N", "LSB:L MSB:M", "M:B:TTT", "SECONDS",
          "END MEASURE N (T)"}},
        {"'" VRL_BIN_DIR "/vrltool' help convert", {"--force", "only \"y\" replaces", "never replaced"}},
        {"'" VRL_BIN_DIR "/vrltool' help info", {"TRACK USED MEASURES CHANNEL NAME", "timebase N", "tracks N"}},
        {"'" VRL_BIN_DIR "/vrltool' help play", {"--sim", "--trace", "--socket", "summary"}},
        {"'" VRL_BIN_DIR "/vrltool' help record", {"--track", "--measures", "--repeats", "--overdub", "--count-off", "--click"}},
        {"'" VRL_BIN_DIR "/vorlane' --help",
         {"--midi-out", "--midi-in", "--socket", "--fault", "capture:FILE", "inject:FIFO", "jack", "--version",
          "and again when it comes back after it went", "else none", "first physical MIDI playback port",
          "first hardware MIDI port", "IRQ PORT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Ran r = run(dir, c.command);
        EXPECT_EQ(r.status, 0);
        // EXPECT rather than ASSERT lets the loop go on, so one run reports every missing fragment
        // by name.
        for (const std::string& m : c.mentions) EXPECT_NE(r.out.find(m), std::string::npos) << m;
    }
    // Asking help for an unknown command must exit with 2, the same status the driver's wrong
    // arguments give below.
    EXPECT_EQ(run(dir, "'" VRL_BIN_DIR "/vrltool' help frobnicate").status, 2);
}

TEST(Version, EveryProgramTellsItsVersion) {
    vrl::test::VorlaneProcess scratch;
    for (const char* program : {"vrltool", "vorlane", "vrlnpm"}) {
        SCOPED_TRACE(program);
        const std::string path = std::string(VRL_BIN_DIR) + "/" + program;
        if (!std::filesystem::exists(path)) continue;  // vrlnpm: built with Qt only
        // env -u removes both display variables, so a program has to tell its version without
        // reaching a display.
        const Ran r = run(scratch.dir, "env -u DISPLAY -u WAYLAND_DISPLAY '" + path + "' --version");
        EXPECT_EQ(r.status, 0) << r.err;
        // The match is exact: program name, one space, version, newline, and nothing after it.
        EXPECT_EQ(r.out, std::string(program) + " " VRL_VERSION "\n");
    }
}

// A wrong driver command line names the argument and why, and exits 2 before anything starts.
TEST(VorlaneCommandLine, WrongArgumentsAreNamed) {
    vrl::test::VorlaneProcess scratch;
    // The position decides which name the message uses: "zz" alone is taken as IRQ, while in "5
    // zz" the 5 passes and PORT is named. "12345" consists of valid digits but is one longer than
    // the four allowed.
    const struct {
        const char* args;
        const char* line;
    } cases[] = {
        {"zz", "vorlane: zz: IRQ must be hexadecimal (1 to 4 digits 0-9, A-F; e.g. 5)"},
        {"5 zz", "vorlane: zz: PORT must be hexadecimal (1 to 4 digits 0-9, A-F; e.g. 330)"},
        {"12345", "vorlane: 12345: IRQ must be hexadecimal (1 to 4 digits 0-9, A-F; e.g. 5)"},
        {"5 330 7", "vorlane: unexpected argument: 7 (only IRQ and PORT come before the options)"},
        {"--midi-out", "vorlane: --midi-out needs a value"},
        {"--midi-out midi", "vorlane: not a MIDI output wire: midi"},
        {"--frob", "vorlane: unknown option: --frob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The arguments stay unquoted so that the shell splits them: "5 330 7" reaches the driver
        // as three.
        const Ran r = run(scratch.dir, "'" VRL_BIN_DIR "/vorlane' " + std::string(c.args));
        EXPECT_EQ(r.status, 2);
        // Only the first line has to equal the message, as the usage text checked next shares the
        // same stream. Without a newline, find returns npos and substr keeps the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
        EXPECT_NE(r.err.find("usage: vorlane"), std::string::npos);
    }
}

}  // namespace

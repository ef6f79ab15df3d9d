// vrltool ports against a driver of before the ports functions: the tool says the driver is too old.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/older_driver.h"
#include "tests/support/vorlane_process.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VrltoolOldDriver, PortsSayTheDriverIsTooOld) {
    vrl::test::VorlaneProcess scratch;  // only its folder
    // The socket path lies in the scratch folder; the VorlaneProcess itself is not started, so
    // OlderDriver is what vrltool reaches there.
    const std::string path = scratch.dir + "/old";
    vrl::test::OlderDriver older(path);
    ASSERT_TRUE(older.listening());
    // Each text is appended directly to "ports", hence the leading spaces; the empty one runs the
    // bare command.
    for (const char* args : {"", " connect out fluidsynth:midi", " disconnect in"}) {
        SCOPED_TRACE(args);
        const std::string cmd = "'" VRL_BIN_DIR "/vrltool' ports" + std::string(args) + " --socket '" + path + "' 2>'" +
                                scratch.dir + "/err.txt'";
        const int rc = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
        // Compares the whole of standard error, so an extra line fails too. The shell truncates
        // err.txt on each run, so no message is left from the case before.
        EXPECT_EQ(slurp(scratch.dir + "/err.txt"), "E: " + path + ": the vorlane driver is too old to list or choose MIDI ports\n");
    }
}

}  // namespace

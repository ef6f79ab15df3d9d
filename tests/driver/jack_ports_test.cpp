// vrltool ports against a driver on a dummy JACK server: ports that appear later are listed and
// chosen by name, the choice is kept and taken again at the next start.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/driver/jack_rig.h"
#include "tests/support/vorlane_process.h"

namespace vrl {
namespace {

using test::JackServer;
using test::waitUntil;

// What one run of the tool left behind; status is -1 when it did not exit normally.
struct Ran {
    int status;
    std::string out, err;
};

// A file that can't be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// args goes into the shell line unquoted, so "connect out synth" becomes three arguments. Each run
// overwrites the two output files, which are therefore read before returning.
Ran vrltool(const test::VorlaneProcess& driver, const std::string& args) {
    const std::string cmd = "'" VRL_BIN_DIR "/vrltool' ports " + args + " --socket '" + driver.socket + "' >'" +
                            driver.dir + "/ports-out.txt' 2>'" + driver.dir + "/ports-err.txt'";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(driver.dir + "/ports-out.txt"), slurp(driver.dir + "/ports-err.txt")};
}

TEST(VrltoolPorts, PortsThatAppearLaterAreListedChosenAndKept) {
    std::string jackd;
    if (!test::findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "an ALSA sequencer is there: the default wire is ALSA";
    jack_set_error_function(test::quietJack);
    jack_set_info_function(test::quietJack);
    JackServer server(jackd, "256");
    test::VorlaneProcess driver;
    ASSERT_TRUE(test::startOn(server, driver, {"--midi-out", "jack", "--midi-in", "jack"})) << driver.file("stderr");
    Ran r = vrltool(driver, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "MIDI Out: not connected\nMIDI In: not connected\n");

    jack_client_t* synth = server.connect("vrlsynth");
    ASSERT_NE(synth, nullptr);
    // Declared after the server and the driver, so the client is closed before either of them is
    // stopped, also when an ASSERT leaves the test early.
    struct Closer {
        jack_client_t* c;
        ~Closer() { jack_client_close(c); }
    } closer{synth};
    // Directions cross over: the synth's JACK input takes what the driver sends, so it is listed
    // under MIDI Out, and its output under MIDI In.
    jack_port_t* in = jack_port_register(synth, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ASSERT_NE(jack_port_register(synth, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    ASSERT_EQ(jack_activate(synth), 0);
    // The driver may learn of new ports a little later, so the tool is run again until the listing
    // shows one.
    EXPECT_TRUE(waitUntil([&] { return vrltool(driver, "").out.find("vrlsynth:in") != std::string::npos; }));
    r = vrltool(driver, "");
    EXPECT_EQ(r.out, "MIDI Out: not connected\n    vrlsynth:in\nMIDI In: not connected\n    vrlsynth:out\n");

    // Part of a name is enough, as on the driver's command line; the whole name too.
    r = vrltool(driver, "connect out synth");
    EXPECT_EQ(r.status, 0) << r.err;
    // Checked without polling: the connection has to stand by the time the tool returns.
    EXPECT_TRUE(jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out"));
    // The file keeps the text as it was given, not the port it matched: "synth" here, the whole
    // name after the next choice.
    EXPECT_EQ(slurp(driver.dir + "/vorlane/ports"), "out jack synth\n");
    r = vrltool(driver, "connect out vrlsynth:in");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out"));
    // The connected port is named in the heading line and marked with an asterisk in the list.
    EXPECT_EQ(vrltool(driver, "").out, "MIDI Out: vrlsynth:in\n  * vrlsynth:in\nMIDI In: not connected\n    vrlsynth:out\n");
    EXPECT_EQ(slurp(driver.dir + "/vorlane/ports"), "out jack vrlsynth:in\n");

    // Status 1 is a well-formed command that found no port, 2 a command with wrong or missing
    // words. A null err means that only the status is compared.
    const struct {
        const char* args;
        int status;
        const char* err;
    } refused[] = {
        {"connect out vrlsynth:nosuch", 1, "E: no MIDI port \"vrlsynth:nosuch\" for MIDI Out (vrltool ports lists them)\n"},
        {"connect sideways vrlsynth:in", 2, nullptr},
        {"disconnect", 2, nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args);
        r = vrltool(driver, c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.err != nullptr) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_TRUE(jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out")) << "a refused choice changes nothing";

    // The next start without wire options takes the kept choice.
    ASSERT_EQ(driver.stop(), 0);
    // Only MIDI In is given here, so MIDI Out has to come from the kept line "out jack
    // vrlsynth:in", which the refused choices must not have touched.
    ASSERT_TRUE(test::startOn(server, driver, {"--midi-in", "none"})) << driver.file("stderr");
    EXPECT_TRUE(waitUntil([&] { return jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out") != 0; }))
        << driver.file("stderr");

    r = vrltool(driver, "disconnect out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out"));
    // Disconnecting drops the port's name from the kept line but leaves the wire, so the file is
    // not emptied.
    EXPECT_EQ(slurp(driver.dir + "/vorlane/ports"), "out jack\n");
    EXPECT_EQ(driver.stop(), 0);
}

}  // namespace
}  // namespace vrl

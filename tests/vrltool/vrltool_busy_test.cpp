// vrltool against a device another program has open: said as busy, with the owner's process id and
// the socket's path.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "devproto/client.h"
#include "tests/support/vorlane_process.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VrltoolBusy, AnOwnedDeviceIsBusyWithItsOwnersProcessId) {
    vrl::test::VorlaneProcess driver;
    ASSERT_TRUE(driver.start());
    // The test process itself holds the device, which is why the message below must name getpid().
    // The connection has to stay open until vrltool has ended.
    const int32_t fd = vrl::deviceConnect(driver.socket.c_str());
    ASSERT_EQ(vrl::deviceOpen(fd).status, vrl::ST_DONE);
    const std::string song = std::string(VRL_MIDI_DIR) + "/midifile-MIDIOkFormat0.mid";
    // The shell parses this line, so the paths stand in single quotes, and standard error goes to
    // a file in the driver's folder.
    const std::string cmd = "'" VRL_BIN_DIR "/vrltool' play '" + song + "' --socket '" + driver.socket + "' 2>'" +
                            driver.dir + "/err.txt'";
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code; -1 stands for a shell that did not exit
    // normally.
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
    EXPECT_EQ(slurp(driver.dir + "/err.txt"), "E: " + driver.socket + ": cannot open: the device is busy: process " +
                                                  std::to_string(getpid()) + " has it open\n");
    vrl::deviceDisconnect(fd);
}

}  // namespace

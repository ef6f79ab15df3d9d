// Devices by name, the runtime directory rule and recorded beeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/beep.h"
#include "platform/device.h"
#include "platform/timer.h"

namespace vrl {
namespace {

// Gives each test a private temporary directory and puts XDG_RUNTIME_DIR back afterwards. The
// variable belongs to the whole process, so a changed value would reach the tests that run later.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vrl-dev-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        // Copied, because the pointer from getenv may no longer be valid once a test calls setenv.
        if (xdg) savedXdg = xdg;
        hadXdg = xdg != nullptr;
    }
    void TearDown() override {
        if (hadXdg)
            setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::string savedXdg;
    // Tells an unset variable from an empty one, so TearDown() can unset it again instead of
    // leaving it empty.
    bool hadXdg = false;
};

TEST_F(Devices, RuntimeDirectoryIsPrivate) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    chmod(dir.c_str(), 0700);
    std::string got;
    EXPECT_EQ(runtimeDirectory(got), DEVICE_OK);
    EXPECT_EQ(got, dir);
    EXPECT_EQ(driverSocketPath(), dir + "/VORLANE$");
    chmod(dir.c_str(), 0755);  // open to others: refused
    EXPECT_EQ(runtimeDirectory(got), DEVICE_ACCESS_DENIED);
    // A refused directory gives no socket path at all, instead of a path inside it.
    EXPECT_EQ(driverSocketPath(), "");

    // Without the variable, a directory under /tmp named after the effective user id is used, and
    // made if need be.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(runtimeDirectory(got), DEVICE_OK);
    EXPECT_EQ(got, "/tmp/vorlane-" + std::to_string(geteuid()));
    struct stat st{};
    // lstat does not follow a symbolic link, so a link under this name would fail the directory
    // check.
    ASSERT_EQ(lstat(got.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Exactly 0700: no rights for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(driverSocketPath(), got + "/VORLANE$");
}

TEST_F(Devices, FilesOpenOnlyWhenTheyExistAndExclusively) {
    const std::string sim = dir + "/MPU.SIM";
    Device d;
    // Opening never creates the file, and a failed open leaves the device at kind None.
    EXPECT_EQ(openDevice(sim.c_str(), true, d), DEVICE_NOT_FOUND);
    EXPECT_EQ(d.kind, DeviceKind::None);
    // The temporary stream creates the file with one byte and closes it at the end of the
    // statement, before the device is opened.
    std::ofstream(sim).put('x');
    ASSERT_EQ(openDevice(sim.c_str(), true, d), DEVICE_OK);
    EXPECT_EQ(d.kind, DeviceKind::File);
    EXPECT_GE(d.fd, 0);
    Device second;
    // The exclusive open holds while d is open. After closeDevice(d) the same open succeeds.
    EXPECT_EQ(openDevice(sim.c_str(), true, second), DEVICE_SHARING_VIOLATION);
    closeDevice(d);
    EXPECT_EQ(d.fd, -1);
    EXPECT_EQ(openDevice(sim.c_str(), true, second), DEVICE_OK);
    closeDevice(second);
    EXPECT_EQ(openDevice(dir.c_str(), false, d), DEVICE_ACCESS_DENIED);  // a directory is no device
    EXPECT_EQ(openDevice("", false, d), DEVICE_NOT_FOUND);
}

TEST_F(Devices, DriverNameConnectsToTheSocket) {
    const std::string path = dir + "/VORLANE$";
    Device d;
    // The path argument points the driver name into the test's directory, so a driver running on
    // the machine is not involved.
    EXPECT_EQ(openDevice("VORLANE$", true, d, path), DEVICE_NOT_FOUND);  // no driver
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // From here a connection succeeds before accept() is called, so client and server can share
    // one thread.
    ASSERT_EQ(listen(server, 4), 0);
    ASSERT_EQ(openDevice("VORLANE$", true, d, path), DEVICE_OK);
    EXPECT_EQ(d.kind, DeviceKind::Driver);
    const int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Two bytes sent through the device's descriptor and read at the accepted end show that d is
    // connected to this very socket.
    ASSERT_EQ(write(d.fd, "ok", 2), 2);
    char got[2] = {};
    EXPECT_EQ(read(peer, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "ok");
    closeDevice(d);
    close(peer);
    close(server);
}

TEST_F(Devices, TimerDeviceAnswersItsRequests) {
    Device timer;
    ASSERT_EQ(openDevice("TIMER0$", false, timer), DEVICE_OK);
    EXPECT_EQ(timer.kind, DeviceKind::Timer);
    EXPECT_EQ(timerRequest(timer, TIMER_SET_RESOLUTION, 1), DEVICE_OK);
    uint32_t counter = 0;
    EXPECT_EQ(timerRequest(timer, TIMER_GET_COUNTER, 0, &counter), DEVICE_OK);
    // The unsigned difference stays right when the counter wraps.
    EXPECT_LT(timerCounter() - counter, 1000u);
    const uint32_t start = timerCounter();
    EXPECT_EQ(timerRequest(timer, TIMER_WAIT, 25), DEVICE_OK);
    EXPECT_GE(timerCounter() - start, 25u);
    // A request number the timer does not know is refused, as is a request on a device that was
    // never opened.
    EXPECT_NE(timerRequest(timer, 9, 0), DEVICE_OK);
    Device file;
    EXPECT_NE(timerRequest(file, TIMER_WAIT, 1), DEVICE_OK);
}

TEST(Beep, RecordedAndTakesItsTimeWithoutAnAudioDevice) {
    clearRecordedBeeps();
    const uint32_t start = timerCounter();
    beep(1100, 40);
    beep(75, 35);
    const uint32_t took = timerCounter() - start;
    // The two beeps last 40 + 35 = 75 ms together, and each call waits for its own. The upper
    // limit only catches a hang.
    EXPECT_GE(took, 75u);
    EXPECT_LT(took, 10000u);
    const auto beeps = recordedBeeps();
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].frequency, 1100u);
    EXPECT_EQ(beeps[0].ms, 40u);
    EXPECT_EQ(beeps[1].frequency, 75u);
    // With waiting on, the 5000 beeps of 1 ms would take 5 s or more. The switch outlasts this
    // test, so it is set back right after the loop.
    setBeepWaits(false);
    for (int i = 0; i < 5000; ++i) beep(static_cast<uint32_t>(i), 1);
    setBeepWaits(true);
    const auto kept = recordedBeeps();
    // Of the beeps 0 to 4999 the last 4096 remain, from 904 on. The two recorded earlier are
    // dropped with the oldest.
    ASSERT_EQ(kept.size(), 4096u);  // the latest are kept
    EXPECT_EQ(kept.back().frequency, 4999u);
    clearRecordedBeeps();
    EXPECT_TRUE(recordedBeeps().empty());
}

}  // namespace
}  // namespace vrl

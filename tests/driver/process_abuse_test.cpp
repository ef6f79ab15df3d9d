// The vorlane process under abuse: owners that go away with notes sounding, unfinished and stray
// input bytes, large sends, and more connections than it serves.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devproto/client.h"
#include "in_child.h"
#include "platform/timer.h"
#include "tests/support/vorlane_process.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;
using test::VorlaneProcess;

constexpr int IDLE_MS = 2500;  // longer than the driver lets a connection of another process idle

// The byte values alone are kept. Callers compare the whole result with what they expect, so a
// stray extra byte that was captured fails a test just as a missing one does.
Bytes capturedBytes(VorlaneProcess& driver, size_t atLeast) {
    Bytes out;
    for (const test::CapturedByte& c : driver.waitCaptured(atLeast)) out.push_back(c.byte);
    return out;
}

// The checks are EXPECT because gtest's ASSERT macros only work in functions returning void. A
// failure is therefore recorded and the test runs on with this fd, which the caller has to
// disconnect.
int32_t openUart(VorlaneProcess& driver) {
    int32_t fd = deviceConnect(driver.socket.c_str());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(deviceOpen(fd).status, ST_DONE);
    EXPECT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    return fd;
}

// Notes on two channels, one ended by a zero velocity, and a held pedal.
const Bytes PLAYED{0x90, 0x3C, 0x40, 0x91, 0x40, 0x50, 0xB0, 0x40, 0x7F, 0x90, 0x3E, 0x40, 0x3E, 0x00};
// What the driver must add for PLAYED, channel by channel: on channel 0 the note off for 0x3C and
// the pedal set to 0, then on channel 1 the note off for 0x40. Key 0x3E is absent because its zero
// velocity already ended it, so a release for it would be one too many.
const Bytes RELEASED{0x80, 0x3C, 0x40, 0xB0, 0x40, 0x00, 0x81, 0x40, 0x40};

// Each case starts a fresh driver, plays the same bytes and lets go in its own way. The capture
// must then hold the 14 bytes of PLAYED followed by the 9 of RELEASED, 23 in all.
TEST(DriverRelease, EveryWayTheOwnerGoesEndsWhatIsSounding) {
    enum class End { Close, ClearThenClose, Disconnect, Reset, Sigterm, Sigint, OwnerKilled };
    const struct Case {
        const char* name;
        End end;
    } cases[] = {
        {"close", End::Close},           {"close after a clear (0x33)", End::ClearThenClose},
        {"last connection gone", End::Disconnect},
        {"reset", End::Reset},           {"SIGTERM", End::Sigterm},
        {"SIGINT", End::Sigint},         {"owner killed", End::OwnerKilled},
    };
    for (const Case& c : cases) {
        VorlaneProcess driver;
        ASSERT_TRUE(driver.start()) << driver.file("stderr");
        int32_t fd = -1;
        // This owner has to be a process of its own, since SIGKILL would otherwise take the test
        // with it. The child makes no assertions, because its results would be lost with it.
        if (c.end == End::OwnerKilled) {
            std::string path = driver.socket;
            pid_t child = fork();
            if (child == 0) {
                int32_t own = deviceConnect(path.c_str());
                (void)deviceOpen(own);
                (void)deviceCommand(own, 0x3F);
                (void)deviceSend(own, FN_SEND_MIDI, PLAYED.data(), uint16_t(PLAYED.size()));
                // SIGKILL runs no cleanup in the child, so the kernel closes its socket without a
                // close command having been sent. It also keeps the child from falling through
                // into the rest of the test.
                kill(getpid(), SIGKILL);
            }
            waitpid(child, nullptr, 0);
        } else {
            fd = openUart(driver);
            ASSERT_EQ(deviceSend(fd, FN_SEND_MIDI, PLAYED.data(), uint16_t(PLAYED.size())).status, ST_DONE);
        }
        switch (c.end) {
        case End::Close: EXPECT_EQ(deviceClose(fd).status, ST_DONE); break;
        case End::ClearThenClose:
            // The expected bytes are those of a plain close, so the clear must not make the driver
            // forget what is sounding.
            EXPECT_EQ(deviceCommand(fd, 0x33).status, ST_LEFT_TO_PROGRAM);
            EXPECT_EQ(deviceClose(fd).status, ST_DONE);
            break;
        case End::Disconnect: deviceDisconnect(fd); break;
        case End::Reset: EXPECT_EQ(deviceCommand(fd, 0xFF).status, ST_RESET_IN_UART); break;
        case End::Sigterm: EXPECT_EQ(driver.stop(), 0); break;
        case End::Sigint:
            kill(driver.pid, SIGINT);
            waitpid(driver.pid, nullptr, 0);
            // The process has been reaped just above, so its pid may be given to another one and
            // must not be signalled or waited for again.
            driver.pid = -1;
            break;
        case End::OwnerKilled: break;
        }
        Bytes expected = PLAYED;
        expected.insert(expected.end(), RELEASED.begin(), RELEASED.end());
        EXPECT_EQ(capturedBytes(driver, expected.size()), expected) << c.name;
        if (c.end == End::Reset || c.end == End::Close) {
            // Released once: the close after the reset has nothing left to end.
            if (c.end == End::Reset) {
                EXPECT_EQ(deviceClose(fd).status, ST_DONE);
            }
            // A second release would come after the expected bytes, where the comparison above
            // could miss it. The pause gives it time to show up in the count.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(driver.captured().size(), expected.size()) << c.name;
        }
        // In the two cases left out there is nothing to disconnect: one has done it already, and
        // in the other fd is still -1.
        if (c.end != End::Disconnect && c.end != End::OwnerKilled) deviceDisconnect(fd);
    }
}

// The next owner's data bytes never complete a message of the last one.
TEST(DriverRelease, RunningStatusDiesWithItsOwner) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    std::string path = driver.socket;
    (void)inChild([&] {
        int32_t fd = deviceConnect(path.c_str());
        (void)deviceOpen(fd);
        (void)deviceCommand(fd, 0x3F);
        // A note on without its velocity: one more data byte would complete it if the status
        // outlived the owner.
        const Bytes cut{0x90, 0x3C};
        return std::vector<uint16_t>{deviceSend(fd, FN_SEND_MIDI, cut.data(), 2).status};
    });
    int32_t fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The driver may not have noticed yet that the child is gone, so the open is tried again on a
    // new connection each time, for up to 10 seconds.
    do {
        deviceDisconnect(fd);
        fd = deviceConnect(path.c_str());
    } while (deviceOpen(fd).status != ST_DONE && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    // Had the old status survived, 0x40 would become the velocity of key 0x3C, and 0x41 0x42 a
    // further note. With no status in force the send is refused.
    const Bytes data{0x40, 0x41, 0x42};
    EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, data.data(), 3).status, ST_SYSTEM_MESSAGE);
    const Bytes note{0x91, 0x40, 0x41};
    EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, note.data(), 3).status, ST_DONE);
    // The cut message's two bytes did reach the wire, the three refused data bytes did not, and
    // the new note follows with its own status.
    EXPECT_EQ(capturedBytes(driver, 5), (Bytes{0x90, 0x3C, 0x91, 0x40, 0x41}));
    deviceDisconnect(fd);
}

// An unfinished SysEx on MIDI IN: the next status ends it, and reset and UART mode are answered at once.
TEST(DriverInput, UnfinishedSysExNeitherSwallowsAcknowledgementsNorMessages) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    int32_t fd = openUart(driver);
    ASSERT_EQ(deviceCommand(fd, 0x8B).status, ST_LEFT_TO_PROGRAM);
    driver.inject({0xF0, 0x41, 0x10});
    Bytes got(250);
    DeviceResult r = deviceRead(fd, got.data(), 250);
    ASSERT_EQ(r.status, ST_DONE);
    driver.inject({0x90, 0x3C, 0x40});
    uint8_t more[250];
    // A read may return fewer bytes than were injected, so the pieces are joined behind the first
    // one until all 3 + 3 bytes are there.
    while (r.count < 6) {
        DeviceResult m = deviceRead(fd, more, 250);
        ASSERT_EQ(m.status, ST_DONE);
        std::copy(more, more + m.count, got.begin() + r.count);
        r.count = uint16_t(r.count + m.count);
    }
    got.resize(r.count);
    EXPECT_EQ(got, (Bytes{0xF0, 0x41, 0x10, 0x90, 0x3C, 0x40}));

    driver.inject({0xF0, 0x41, 0x10});
    // Gives the driver time to take in the open fragment, so that the commands below really meet
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(deviceCommand(fd, 0xFF).status, ST_RESET_IN_UART);
    EXPECT_EQ(deviceCommand(fd, 0xFF).status, ST_DONE);
    EXPECT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    // The time limit is the point of this part: nothing ends the SysEx, so a command that waited
    // for its end would be held up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    deviceDisconnect(fd);
}

// Bytes that would read as the interface's own marks never reach the program.
TEST(DriverInput, MarkBytesFromTheLineAreDropped) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    int32_t fd = openUart(driver);
    ASSERT_EQ(deviceCommand(fd, 0x8B).status, ST_LEFT_TO_PROGRAM);
    // The marks also sit between the status and data bytes of one note on, so dropping them must
    // not break the message. With the 100 added in front, 103 of the 106 bytes have to vanish.
    Bytes storm{0xFF, 0x90, 0xF9, 0x3C, 0xFF, 0x40};
    storm.insert(storm.begin(), 100, 0xFD);
    driver.inject(storm);
    Bytes got;
    while (got.size() < 3) {
        uint8_t buf[250];
        DeviceResult r = deviceRead(fd, buf, 250);
        ASSERT_EQ(r.status, ST_DONE);
        got.insert(got.end(), buf, buf + r.count);
    }
    EXPECT_EQ(got, (Bytes{0x90, 0x3C, 0x40}));
    deviceDisconnect(fd);
}

TEST(DriverSend, EveryCountTheFrameCarriesIsSentWhole) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    int32_t fd = openUart(driver);
    size_t total = 0;
    // The counts lie on both sides of the signed 16-bit limit and at the largest value a uint16_t
    // holds. The first two are no multiple of 3, so those sends end inside a message: 32767 leaves
    // a lone 0x90. Those tails count in the total as well.
    for (uint32_t count : {32767u, 32768u, 65535u}) {
        Bytes notes(count);
        for (size_t i = 0; i < count; ++i) notes[i] = i % 3 == 0 ? 0x90 : uint8_t(0x3C + i % 3);
        for (uint8_t function : {FN_SEND_MIDI, FN_SEND_RAW}) {
            DeviceResult r = deviceSend(fd, function, notes.data(), uint16_t(count));
            EXPECT_EQ(r.status, ST_DONE) << count << " bytes, function " << int(function);
            total += count;
        }
    }
    EXPECT_EQ(capturedBytes(driver, total).size(), total);
    deviceDisconnect(fd);
}

TEST(DriverConnections, OneProcessCannotLockOthersOutAndARefusalSaysBusy) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    std::vector<int32_t> idle;
    uint16_t refused = 0;
    for (int i = 0; i < 40 && refused == 0; ++i) {
        // Connecting succeeds even for the connection that is turned away. The refusal only shows
        // in the answer to its first command, where a served connection gets ST_BAD_COMMAND
        // because this process has not opened the device.
        int32_t fd = deviceConnect(driver.socket.c_str());
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        DeviceResult r = deviceCommand(fd, 0x3F);
        if (r.status != ST_BAD_COMMAND) refused = r.status;
    }
    EXPECT_EQ(refused, ST_BUSY) << "after " << idle.size() << " connections";
    // The refused connection is in the list too, so 9 entries mean that at least 8 were served.
    EXPECT_GE(idle.size(), 9u) << "the program's threads all get their own";
    std::string path = driver.socket;
    // Runs while this process still holds all its connections, so the other one gets in without
    // any of them being given up.
    auto other = inChild([&] {
        int32_t fd = deviceConnect(path.c_str());
        return std::vector<uint16_t>{deviceOpen(fd).status, deviceClose(fd).status};
    });
    EXPECT_EQ(other, (std::vector<uint16_t>{ST_DONE, ST_DONE}));
    for (int32_t fd : idle) deviceDisconnect(fd);
}

// A process that holds `count` idle connections until the holder is destroyed.
struct ConnectionHolder {
    pid_t pid = -1;
    int release = -1;
    // Two pipes keep the processes in step. On `ready` the child reports that its connects are
    // done, and the constructor returns only then. On `hold` it blocks until the parent closes the
    // write end.
    ConnectionHolder(const std::string& path, int count) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return;
        pid = fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            for (int i = 0; i < count; ++i) (void)deviceConnect(path.c_str());
            (void)!write(ready[1], "r", 1);
            char c;
            (void)!read(hold[0], &c, 1);
            // _exit skips the exit handlers and the flushing of stdio buffers that the child
            // copied from the test.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        release = hold[1];
        char c;
        (void)!read(ready[0], &c, 1);
        ::close(ready[0]);
    }
    // Closing the write end gives the child end of file, and it exits. A holder made later
    // inherits the write ends of earlier ones through fork, so holders must go in reverse order of
    // creation, as locals in one scope do. Otherwise waitpid would wait for a child that never
    // sees its end of file.
    ~ConnectionHolder() {
        ::close(release);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

// Processes that hold every connection without a word lock nobody out for long: once idle, theirs
// make way for a new program, while the owner's idle connection is never the one closed.
TEST(DriverConnections, IdleConnectionsOfOthersMakeWayForANewProgram) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    const std::string path = driver.socket;
    auto openAndClose = [&] {
        return inChild([&] {
            int32_t fd = deviceConnect(path.c_str());
            return std::vector<uint16_t>{deviceOpen(fd).status, deviceClose(fd).status};
        });
    };
    {
        // Three processes share the 72 connections, since a single one is refused before it can
        // take them all.
        ConnectionHolder a(path, 24), b(path, 24), c(path, 24);
        EXPECT_EQ(openAndClose()[0], ST_BUSY) << "every connection is taken and none idle long enough";
        // The holders are still alive after this wait, so the open below succeeds because idle
        // connections were given up and not because their processes ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_MS));
        EXPECT_EQ(openAndClose(), (std::vector<uint16_t>{ST_DONE, ST_DONE}));
    }
    int32_t owner = openUart(driver);
    // The owner idles past the limit before the holders even connect, so its connection has been
    // quiet the longest and would be the first to go if owners were not spared.
    std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_MS));
    {
        ConnectionHolder a(path, 24), b(path, 24), c(path, 24);
        std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_MS));
        // ST_ALREADY_OPEN instead of ST_BUSY shows that the newcomer got a connection and was
        // refused only because the device has an owner.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(openAndClose()[0], ST_ALREADY_OPEN) << "let in, and told who has it";
        EXPECT_EQ(deviceCommand(owner, 0x3F).status, ST_UART_ALREADY_ON) << "the owner's connection is kept";
    }
    deviceDisconnect(owner);
}

// The owner's connections each keep their own running status, and the wire gets the status byte
// back where another connection's message came between; one timed instant waits at a time.
TEST(DriverSend, EachConnectionKeepsItsOwnRunningStatusAndOneInstantWaits) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    int32_t a = openUart(driver);
    // This connection never opens the device itself. It may send because the same process owns it
    // through the other one.
    int32_t b = deviceConnect(driver.socket.c_str());
    // The last pair has no status byte, so its meaning depends on the connection: after 0x90 it
    // ends key 0x40, after 0xB0 it sets controller 0x40 to 0.
    const Bytes noteOn{0x90, 0x40, 0x7F}, volume{0xB0, 0x07, 0x64}, noteOff{0x40, 0x00};
    EXPECT_EQ(deviceSend(b, FN_SEND_MIDI, noteOff.data(), 2).status, ST_SYSTEM_MESSAGE)
        << "no status in force on this connection yet";
    EXPECT_EQ(deviceSend(a, FN_SEND_MIDI, noteOn.data(), 3).status, ST_DONE);
    // A timed send sets the running status like a plain one: the 0xB0 that completes this
    // connection's later data bytes comes from here.
    EXPECT_EQ(deviceSendAt(b, 0, volume.data(), 3).status, ST_DONE);
    EXPECT_EQ(deviceSend(a, FN_SEND_MIDI, noteOff.data(), 2).status, ST_DONE);
    EXPECT_EQ(deviceSend(b, FN_SEND_MIDI, noteOff.data(), 2).status, ST_DONE);
    EXPECT_EQ(capturedBytes(driver, 12),
              (Bytes{0x90, 0x40, 0x7F, 0xB0, 0x07, 0x64, 0x90, 0x40, 0x00, 0xB0, 0x40, 0x00}));

    std::vector<int32_t> fds{a, b, deviceConnect(driver.socket.c_str()), deviceConnect(driver.socket.c_str())};
    // The senders start 0, 50, 100 and 150 ms from now, so all of them ask well before this
    // instant. The later three are refused although they name the same instant as the first.
    const int64_t due = monotonicNanoseconds() + 400000000;
    std::vector<std::future<DeviceResult>> sends;
    for (size_t i = 0; i < fds.size(); ++i) {
        sends.push_back(std::async(std::launch::async, [&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * i));  // the first is waiting already
            const Bytes note{uint8_t(0x90 + i), 0x30, 0x40};
            return deviceSendAt(fds[i], due, note.data(), 3);
        }));
    }
    std::vector<uint16_t> statuses;
    // Results are collected in the order of the connections and not in the order they finish, so
    // the first status belongs to the send that waits.
    for (auto& f : sends) statuses.push_back(f.get().status);
    EXPECT_EQ(statuses, (std::vector<uint16_t>{ST_DONE, ST_BUSY, ST_BUSY, ST_BUSY}));
    for (int32_t fd : fds) deviceDisconnect(fd);
}

// An unfinished SysEx message in the input is gone after a reset: what comes after UART mode is
// read alone, whether the program had read a part of the fragment or none of it.
TEST(DriverInput, AResetClearsAnUnfinishedSysExFragment) {
    for (const size_t readFirst : {size_t{0}, size_t{2}}) {
        SCOPED_TRACE(std::to_string(readFirst) + " bytes of the fragment read before the reset");
        VorlaneProcess driver;
        ASSERT_TRUE(driver.start()) << driver.file("stderr");
        int32_t fd = openUart(driver);
        ASSERT_EQ(deviceCommand(fd, 0x8B).status, ST_LEFT_TO_PROGRAM);
        uint8_t buf[250];
        if (readFirst > 0) {
            driver.inject({0xF0, 0x41});
            // Both bytes are read here, so the reset meets a message the program has already begun
            // to receive. The F0 injected next starts another one.
            ASSERT_EQ(deviceRead(fd, buf, uint16_t(readFirst)).count, readFirst);
        }
        driver.inject({0xF0, 0x41, 0x10, 0x42});
        // The fragment must be in the driver before the reset. If it came later, it would be
        // ordinary new input and the test would show nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(deviceCommand(fd, 0xFF).status, ST_RESET_IN_UART);
        EXPECT_EQ(deviceCommand(fd, 0xFF).status, ST_DONE);
        EXPECT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
        ASSERT_EQ(deviceCommand(fd, 0x8B).status, ST_LEFT_TO_PROGRAM);
        driver.inject({0x90, 0x3C, 0x40});
        Bytes got;
        while (got.size() < 3) {
            DeviceResult r = deviceRead(fd, buf, 250);
            ASSERT_EQ(r.status, ST_DONE);
            for (uint16_t i = 0; i < r.count; ++i)
                if (buf[i] != 0xFE) got.push_back(buf[i]);  // the second reset's acknowledgement
        }
        // Any byte left of the fragment would be read ahead of the note and spoil the comparison.
        EXPECT_EQ(got, (Bytes{0x90, 0x3C, 0x40}));
        deviceDisconnect(fd);
    }
}

// A burst larger than the capture file's queue: the capture holds the sender back and keeps every
// byte, so no note seems to hang.
TEST(DriverSend, ABurstLargerThanTheCaptureQueueIsCapturedWhole) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start()) << driver.file("stderr");
    int32_t fd = openUart(driver);
    Bytes notes;
    // Whole groups of 6 bytes are added until the size is reached, which makes 66667 groups or
    // 400002 bytes.
    for (size_t i = 0; notes.size() < 400000; ++i) {
        const uint8_t key = uint8_t(i % 128);
        notes.insert(notes.end(), {0x90, key, 0x40, 0x80, key, 0x40});
    }
    // The length must fit a uint16_t. 60000 is also a multiple of 6, so each of the 7 sends starts
    // at a note on, and the last carries 40002 bytes.
    for (size_t at = 0; at < notes.size(); at += 60000) {
        const size_t n = std::min<size_t>(60000, notes.size() - at);
        ASSERT_EQ(deviceSend(fd, FN_SEND_RAW, notes.data() + at, uint16_t(n)).status, ST_DONE);
    }
    deviceDisconnect(fd);
    // The driver is stopped before the capture is compared, so bytes still queued at the stop must
    // be written out too.
    EXPECT_EQ(driver.stop(), 0);
    EXPECT_TRUE(capturedBytes(driver, notes.size()) == notes) << "captured " << driver.captured().size();
    EXPECT_EQ(driver.file("stderr").find("lost"), std::string::npos) << driver.file("stderr");
}

}  // namespace
}  // namespace vrl

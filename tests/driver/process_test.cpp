// The vorlane process over its socket: ownership between processes, request checks, MIDI IN and OUT
// through the inject and capture wires, the close on disconnect, signals and the command line.
#include <gtest/gtest.h>

#include <future>
#include <sys/socket.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devproto/client.h"
#include "in_child.h"
#include "platform/device.h"
#include "tests/support/vorlane_process.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

// A connection to path without the client's checks.
int32_t rawConnect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // The whole zero-filled structure is given as the length, so the path ends at its first zero
    // byte. On success the caller owns the descriptor and has to close it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

// gtest builds a new fixture for each test, so every test gets its own vorlane process and no open
// device or UART mode carries over from one to the next.
class ProcessTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running against a driver that never
    // started; its stderr goes into the message.
    void SetUp() override { ASSERT_TRUE(driver.start()) << driver.file("stderr"); }
    // Each call makes a further connection, which the test itself disconnects. The check is EXPECT
    // because gtest's fatal assertions can't be used in a function that returns a value.
    int32_t connect() {
        int32_t fd = deviceConnect(driver.socket.c_str());
        EXPECT_GE(fd, 0);
        return fd;
    }
    test::VorlaneProcess driver;
};

TEST_F(ProcessTest, SocketIsPrivate) {
    struct stat st{};
    // lstat looks at the name itself, so a symlink to a socket would fail the next check.
    ASSERT_EQ(lstat(driver.socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The whole output is compared, so one extra line on stdout fails the test as well.
    EXPECT_EQ(driver.file("stdout"), "\r\nVorlane/2 V3.03 Device Driver installed\r\n");
}

TEST_F(ProcessTest, SecondProcessIsRefusedWhileOpen) {
    int32_t fd = connect();
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    std::string path = driver.socket;
    // Ownership goes by process, so the rival has to be a real child that makes its own
    // connection; a second connection from here would count as the owner's.
    auto got = inChild([&] {
        int32_t other = deviceConnect(path.c_str());
        uint8_t buf[250];
        // A braced list is evaluated left to right, so the refused open comes first and the other
        // three requests follow from a process that owns nothing.
        return std::vector<uint16_t>{deviceOpen(other).status, deviceClose(other).status,
                                     deviceRead(other, buf, 250).status, deviceCommand(other, 0xFF).status};
    });
    EXPECT_EQ(got, (std::vector<uint16_t>{ST_ALREADY_OPEN, ST_BAD_COMMAND, ST_BAD_COMMAND, ST_BAD_COMMAND}));
    EXPECT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE) << "the owner is not disturbed";
    EXPECT_EQ(deviceClose(fd).status, ST_DONE);
    deviceDisconnect(fd);
}

TEST_F(ProcessTest, RequestChecks) {
    int32_t fd = connect();
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    uint8_t buf[260];
    // One more than the 250 the other tests ask for. The buffer is larger still, so the count is
    // refused while the memory behind it is real.
    EXPECT_EQ(deviceRead(fd, buf, 251).status, ST_GENERAL_FAILURE);
    // This request and the next are each wrong in one field: first the category, with a valid
    // function, then the function, with a valid category.
    EXPECT_EQ(deviceIoctl(fd, 0x91, FN_COMMAND, ParameterPacket{}, nullptr, 0).status, ST_BAD_CATEGORY);
    EXPECT_EQ(deviceIoctl(fd, 0x90, 4, ParameterPacket{}, nullptr, 0).status, ST_BAD_FUNCTION);

    // The header is built by hand to choose the parameter length freely: 8 and 17 lie on either
    // side of the 16 used further down, and both must be refused.
    RequestHeader shortBlock;
    shortBlock.command = REQ_IOCTL;
    shortBlock.category = 0x90;
    shortBlock.function = FN_COMMAND;
    shortBlock.parameterLength = 8;
    EXPECT_EQ(deviceRequest(fd, shortBlock, nullptr, 0, nullptr, 0).status, ST_NOT_ACCESSIBLE);
    shortBlock.parameterLength = 17;
    EXPECT_EQ(deviceRequest(fd, shortBlock, nullptr, 0, nullptr, 0).status, ST_NOT_ACCESSIBLE);

    ParameterPacket p;
    // The packet announces ten bytes while three are handed over, so the two counts disagree.
    p.byteCount = 10;
    const uint8_t note[] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(deviceIoctl(fd, 0x90, FN_SEND_MIDI, p, note, 3).status, ST_NOT_ACCESSIBLE);

    for (uint8_t command : {REQ_INIT, REQ_INIT_COMPLETE, uint8_t{8}, uint8_t{0xFF}}) {
        RequestHeader h;
        h.command = command;
        // A full-length parameter block leaves the command byte as the thing to refuse.
        h.parameterLength = 16;
        EXPECT_EQ(deviceRequest(fd, h, nullptr, 0, nullptr, 0).status, ST_BAD_COMMAND) << int(command);
    }
    // After all those refusals the same connection still works. The first 0x3F switches UART mode
    // on, and the second finds it on, which shows that the mode is kept between requests.
    EXPECT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    EXPECT_EQ(deviceCommand(fd, 0x3F).status, ST_UART_ALREADY_ON);
    EXPECT_EQ(deviceCommand(fd, 0x84).status, ST_COMMAND_UNKNOWN);
    EXPECT_EQ(deviceWait(fd, 5).status, ST_DONE);
    deviceDisconnect(fd);
}

TEST_F(ProcessTest, InjectedBytesComeBackFromARead) {
    int32_t fd = connect();
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    // 0x8B turns input on; it has to come before the inject for the bytes to reach the read
    // buffer.
    ASSERT_EQ(deviceCommand(fd, 0x8B).status, ST_LEFT_TO_PROGRAM);

    // A read blocked on one connection while another goes on with commands.
    int32_t input = connect();
    Bytes got(250);
    // The reader thread writes into got through a reference, so got must not be touched until
    // reader.get() has returned.
    auto reader = std::async(std::launch::async, [&] { return deviceRead(input, got.data(), 250); });
    // A timeout is the wanted result: the read waits for input instead of answering at once with a
    // count of zero.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // 0x91 turns real-time messages on, ahead of the 0xFA injected next. It is answered while the
    // read on the other connection is still pending.
    EXPECT_EQ(deviceCommand(fd, 0x91).status, ST_LEFT_TO_PROGRAM);
    driver.inject({0x90, 0x3C, 0x40, 0xFA});
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    DeviceResult r = reader.get();
    EXPECT_EQ(r.status, ST_DONE);
    // The read ends with fewer than the 250 bytes asked for, so the buffer is cut to the count
    // before the comparison.
    got.resize(r.count);
    // Four bytes went in and five come out: the real-time byte 0xFA is handed over with 0xFF in
    // front of it, while the note's three bytes pass unchanged.
    EXPECT_EQ(got, (Bytes{0x90, 0x3C, 0x40, 0xFF, 0xFA}));

    // Far more than the driver and the interface hold, written before any read: the pipe holds the
    // writer back and every byte comes, in order and without an overflow.
    Bytes many(100000);
    // Values run from 0 to 0x6F and start again (index 111 gives 0x6F, index 112 gives 0), so no
    // byte is a MIDI status and none needs the 0xFF prefix. A single lost or doubled byte shifts
    // the rest of the pattern.
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i % 0x70);
    // The inject needs a thread of its own: it can block until the loop below reads, and on this
    // thread that loop would never start.
    auto writer = std::async(std::launch::async, [&] { driver.inject(many); });
    // Gives the writer time to fill what can be filled before the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Bytes all;
    while (all.size() < many.size()) {
        // got was cut to five bytes above. It must be 250 long again before each read, or the read
        // would write past its end.
        got.assign(250, 0);
        r = deviceRead(input, got.data(), 250);
        ASSERT_EQ(r.status, ST_DONE) << all.size();
        // A read may bring fewer bytes than asked for, so just the r.count bytes it reports are
        // added.
        all.insert(all.end(), got.begin(), got.begin() + r.count);
    }
    writer.get();
    EXPECT_TRUE(all == many);
    deviceDisconnect(input);
    deviceDisconnect(fd);
}

TEST_F(ProcessTest, OwnersLastDisconnectClosesTheDevice) {
    // This process holds two connections, and the one that opened the device leaves first. The
    // device must stay open until the second is gone too.
    int32_t fd = connect();
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    int32_t input = connect();
    uint8_t buf[250];
    auto reader = std::async(std::launch::async, [&] { return deviceRead(input, buf, 250); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    deviceDisconnect(fd);

    std::string path = driver.socket;
    // Each attempt runs in a child, as an open from this process would come from the owner and
    // prove nothing.
    auto tryOpen = [&] { return inChild([&] { return std::vector<uint16_t>{deviceOpen(deviceConnect(path.c_str())).status}; }); };
    EXPECT_EQ(tryOpen(), std::vector<uint16_t>{ST_ALREADY_OPEN}) << "a connection of the owner is still there";

    // The peer hangs up while its read is blocked in the driver.
    ::shutdown(input, SHUT_RDWR);
    // Waiting for the reader before the disconnect keeps the descriptor from being closed while
    // the other thread still uses it.
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    deviceDisconnect(input);
    std::vector<uint16_t> opened;
    // The driver notices the hang-up in its own time, so the open is tried again until it succeeds
    // or ten seconds have passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        opened = tryOpen();
    } while (opened != std::vector<uint16_t>{ST_DONE} && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(opened, std::vector<uint16_t>{ST_DONE});
}

TEST_F(ProcessTest, SendReachesTheCaptureAndSigtermEndsCleanly) {
    int32_t fd = connect();
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    // The second pair, 0x3C 0x00, relies on running status and must reach the wire without a 0x90
    // being added.
    const Bytes sent{0x90, 0x3C, 0x40, 0x3C, 0x00};
    EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, sent.data(), 5).status, ST_DONE);
    const Bytes raw{0xF0, 0x7E, 0xF7};
    EXPECT_EQ(deviceSend(fd, FN_SEND_RAW, raw.data(), 3).status, ST_DONE);
    // Five bytes from the MIDI send and three from the raw one.
    auto lines = driver.waitCaptured(8);
    ASSERT_EQ(lines.size(), 8u);
    Bytes bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes.push_back(lines[i].byte);
        if (i > 0) {
            // Equal times are allowed; the stamps must just never run backwards.
            EXPECT_GE(lines[i].timeNs, lines[i - 1].timeNs);
        }
    }
    EXPECT_EQ(bytes, (Bytes{0x90, 0x3C, 0x40, 0x3C, 0x00, 0xF0, 0x7E, 0xF7}));

    // The client is still connected and the device still open here, so the clean exit covers a
    // stop in the middle of a session.
    EXPECT_EQ(driver.stop(), 0);
    struct stat st{};
    EXPECT_NE(lstat(driver.socket.c_str(), &st), 0) << "socket file removed";
    EXPECT_NE(lstat(driver.fifo.c_str(), &st), 0) << "the pipe it made is removed";
    // The capture can still be read once the process has ended, and the shutdown added no bytes to
    // it.
    EXPECT_EQ(driver.waitCaptured(8).size(), 8u);
    deviceDisconnect(fd);
}

// Frames arrive however the sender's writes fall: two in one write, the third cut inside its header.
TEST_F(ProcessTest, FramesAreTakenApartWhateverTheWritesCarry) {
    int32_t fd = connect();
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    ASSERT_EQ(deviceCommand(fd, 0x3F).status, ST_DONE);
    // The middle message holds two notes under one status byte, so the payloads differ in length
    // (3, 5 and 3) and a wrong frame boundary would show.
    const Bytes messages[3] = {{0x90, 60, 100}, {0x91, 61, 90, 62, 80}, {0x80, 60, 0}};
    Bytes stream;
    for (const Bytes& m : messages) {
        ParameterPacket p;
        p.byteCount = uint32_t(m.size());
        RequestHeader h;
        h.command = REQ_IOCTL;
        h.category = IOCTL_CATEGORY;
        h.function = FN_SEND_MIDI;
        h.parameterLength = PACKET_SIZE;
        h.count = uint16_t(m.size());
        // The packet's byte count and the header's count both carry the message length;
        // RequestChecks shows that a packet count larger than the data is refused.
        encodePacket(p, h.parameter);
        uint8_t head[REQUEST_HEADER_SIZE];
        encodeRequest(h, head);
        stream.insert(stream.end(), head, head + REQUEST_HEADER_SIZE);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    // The 8 is the 3 + 5 MIDI bytes of the first two frames, which puts the end of the second
    // frame at two headers plus 8.
    const size_t cut = 2 * REQUEST_HEADER_SIZE + 8 + 10;  // ten bytes into the third header
    ASSERT_EQ(::send(fd, stream.data(), cut, MSG_NOSIGNAL), ssize_t(cut));
    // The pause lets the driver take the first part by itself; without it both writes could arrive
    // as one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::send(fd, stream.data() + cut, stream.size() - cut, MSG_NOSIGNAL), ssize_t(stream.size() - cut));
    for (int i = 0; i < 3; ++i) {
        uint8_t reply[REPLY_HEADER_SIZE];
        size_t got = 0;
        // A stream socket may deliver a reply in pieces, so bytes are gathered until one header is
        // complete.
        while (got < sizeof(reply)) {
            ssize_t r = ::recv(fd, reply + got, sizeof(reply) - got, 0);
            ASSERT_GT(r, 0) << "reply " << i;
            got += size_t(r);
        }
        ReplyHeader rh = decodeReply(reply);
        EXPECT_EQ(rh.status, ST_DONE) << "reply " << i;
        // A count of zero means no data follows the header, so the next pass starts exactly at the
        // next reply.
        EXPECT_EQ(rh.count, 0u);
    }
    auto lines = driver.waitCaptured(11);
    Bytes bytes;
    for (const auto& l : lines) bytes.push_back(l.byte);
    EXPECT_EQ(bytes, (Bytes{0x90, 60, 100, 0x91, 61, 90, 62, 80, 0x80, 60, 0}));
    deviceDisconnect(fd);
}

TEST_F(ProcessTest, AnotherUserIsRefusedAtConnect) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // Let the other user reach the socket at all.
    ASSERT_EQ(chmod(driver.dir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(driver.socket.c_str(), 0666), 0);
    std::string path = driver.socket;
    // The child reports a code: 1 if it could not change user, 2 if the client's own check or the
    // raw connect went wrong, 3 if the open failed without an answer, 4 if it was answered.
    auto got = inChild([&] {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) return std::vector<uint16_t>{1};
        // The client refuses the server of another user itself; a raw connection is dropped by it.
        if (deviceConnect(path.c_str()) != -EPERM) return std::vector<uint16_t>{2};
        int32_t fd = rawConnect(path);
        if (fd < 0) return std::vector<uint16_t>{2};
        DeviceResult r = deviceOpen(fd);
        return std::vector<uint16_t>{static_cast<uint16_t>(r.error != 0 ? 3 : 4)};
    });
    EXPECT_EQ(got, std::vector<uint16_t>{3}) << "connected, then dropped without an answer";
    // The refused peer must leave the driver able to serve its own user.
    int32_t fd = connect();
    EXPECT_EQ(deviceOpen(fd).status, ST_DONE);
    deviceDisconnect(fd);
}

// A socket path that leads (here through a symlink) to a server of another user: the client finds
// out who serves it before it sends a byte.
TEST(ProcessClient, NothingGoesToAServerOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    test::VorlaneProcess scratch;  // only its folder
    const std::string dir = scratch.dir + "/other";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so chmod sets it in full. The other user needs write
    // permission here to create its socket.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(scratch.dir.c_str(), 0711), 0);
    const std::string theirs = dir + "/VORLANE$", link = scratch.dir + "/link";
    // ready tells the parent that the server is listening; report brings the counts back at the
    // end.
    int ready[2], report[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t server = fork();
    if (server == 0) {
        // The other user's server: counts the connections and the bytes they bring.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, theirs.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(1);
        (void)!write(ready[1], "r", 1);
        uint32_t counts[2] = {0, 0};
        // Both clients below have to connect within these two seconds; the counts are sent once
        // the time is up.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<int> peers;
        while (std::chrono::steady_clock::now() < end) {
            // The list is rebuilt on each pass, with the listening socket at index 0 and the
            // accepted peers after it.
            std::vector<pollfd> fds{{fd, POLLIN, 0}};
            for (int p : peers) fds.push_back({p, POLLIN, 0});
            // The 50 ms limit brings the loop back to its end time even when nothing happens.
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                peers.push_back(::accept(fd, nullptr, nullptr));
                ++counts[0];
            }
            // fds was filled before the accept above, so a new peer is first looked at on the next
            // pass.
            for (size_t i = 1; i < fds.size(); ++i) {
                char b[64];
                // A failed read gives -1, which would wrap the unsigned counter; a hang-up also
                // shows as POLLIN and adds 0.
                if (fds[i].revents & POLLIN) counts[1] += uint32_t(std::max<ssize_t>(0, read(fds[i].fd, b, sizeof b)));
            }
        }
        (void)!write(report[1], counts, sizeof counts);
        // _exit leaves without running the destructors and exit handlers this child inherited from
        // the test process.
        _exit(0);
    }
    char c;
    // Blocks until the server listens, so the connects below can't come too early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(symlink(theirs.c_str(), link.c_str()), 0);
    EXPECT_EQ(deviceConnect(link.c_str()), -EPERM);
    Device device;
    EXPECT_EQ(openDevice("VORLANE$", false, device, link), DEVICE_ACCESS_DENIED);
    uint32_t counts[2] = {0, 0};
    // Blocks until the server's two seconds are over, so bytes sent late in that time are counted
    // too.
    ASSERT_EQ(read(report[0], counts, sizeof counts), ssize_t(sizeof counts));
    waitpid(server, nullptr, 0);
    // Two connections show that the zero below is not the result of clients that never got there.
    EXPECT_EQ(counts[0], 2u) << "both clients connected";
    EXPECT_EQ(counts[1], 0u) << "and sent nothing";
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

TEST(ProcessFaults, OutputStuckAnswersNotReady) {
    test::VorlaneProcess driver;
    ASSERT_TRUE(driver.start({"--fault", "output-stuck"})) << driver.file("stderr");
    int32_t fd = deviceConnect(driver.socket.c_str());
    // The fault does not stop the open; it shows on the first request that has to put something
    // out.
    ASSERT_EQ(deviceOpen(fd).status, ST_DONE);
    const Bytes note{0x90, 0x3C, 0x40};
    EXPECT_EQ(deviceSend(fd, FN_SEND_MIDI, note.data(), 3).status, ST_OUTPUT_NOT_READY);
    // 0xFF, the reset, meets the same stuck output and gives the same answer instead of hanging.
    EXPECT_EQ(deviceCommand(fd, 0xFF).status, ST_OUTPUT_NOT_READY);
    deviceDisconnect(fd);
    EXPECT_EQ(driver.stop(), 0);
}

TEST(ProcessCommandLine, WrongLinesAndTheIrqMessage) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--midi-out"}, 2},
        {{"--midi-out", "inject:/tmp/x"}, 2},
        {{"--midi-in", "capture:/tmp/x"}, 2},
        {{"--fault", "slow"}, 2},
        {{"--bogus"}, 2},
        {{"5", "330", "7"}, 2},
        {{"5", "33Z"}, 2},
    };
    // Every one of these lines must end with exit code 2 and the usage text on stderr.
    for (const Case& c : cases) {
        test::VorlaneProcess driver;
        EXPECT_EQ(driver.runToEnd(c.args), c.exit) << c.args[0];
        EXPECT_NE(driver.file("stderr").find("usage: vorlane"), std::string::npos) << c.args[0];
    }
    test::VorlaneProcess driver;
    // Here the line is well formed and the value 0 is out of range, so the driver answers with
    // exit code 1 and its own message on stdout.
    EXPECT_EQ(driver.runToEnd({"0", "330", "--socket", driver.socket, "--midi-out", "none", "--midi-in", "none"}), 1);
    EXPECT_EQ(driver.file("stdout"), "\r\nVorlane/2 V3.03 - IRQ value must be from 1 to F (1-15)\r\n");
}

// A start that cannot serve says what and where, exits non-zero and never says "installed"; a
// second start while a driver serves the socket leaves it in charge and is no failure.
TEST(ProcessCommandLine, AFailedStartNamesWhatAndWhereWithNoSuccessLine) {
    test::VorlaneProcess first;
    ASSERT_TRUE(first.start());
    test::VorlaneProcess second;
    const std::string plain = second.dir + "/plain";
    { std::ofstream(plain) << "keep"; }
    const std::string open = second.dir + "/open";
    // Mode 0755 leaves the folder open to other users, which the last case expects to be refused
    // as a runtime directory.
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    const struct {
        std::vector<std::string> args;
        const char* runtimeDir;  // XDG_RUNTIME_DIR, when the socket is not given
        int exit;
        std::string says;
    } cases[] = {
        {{"--socket", first.socket}, nullptr, 0, "another driver is already serving " + first.socket},
        {{"--socket", plain}, nullptr, 1, plain + " exists and is not a socket"},
        {{"--socket", "/nonexistent/dir/s"}, nullptr, 1, "/nonexistent/dir/s"},
        {{"--socket", second.dir + "/s", "--midi-out", "capture:/nonexistent/x"}, nullptr, 1, "/nonexistent/x"},
        {{}, open.c_str(), 1, "the runtime directory " + open + " is not private"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = c.args;
        // The wire is added where a case names none, so the capture case keeps its own bad path as
        // the one thing wrong.
        if (std::find(args.begin(), args.end(), "--midi-out") == args.end()) args.insert(args.end(), {"--midi-out", "none"});
        args.insert(args.end(), {"--midi-in", "none"});
        // The variable is set in this process for the driver to inherit, and removed after the run
        // so that it can't affect a later case.
        if (c.runtimeDir != nullptr) setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
        EXPECT_EQ(second.runToEnd(args), c.exit);
        if (c.runtimeDir != nullptr) unsetenv("XDG_RUNTIME_DIR");
        EXPECT_NE(second.file("stderr").find(c.says), std::string::npos) << second.file("stderr");
        // This holds for the first case too, which exits with 0 but has installed nothing.
        EXPECT_EQ(second.file("stdout"), "") << "no success line";
    }
    EXPECT_EQ(second.file("plain"), "keep");
    struct stat st{};
    // That case had a usable socket path and failed on the capture file, so the socket must not
    // stay behind.
    EXPECT_NE(lstat((second.dir + "/s").c_str(), &st), 0) << "the socket of a failed start is removed";
    EXPECT_EQ(lstat(first.socket.c_str(), &st), 0) << "the serving driver keeps its socket";
    const int32_t fd = deviceConnect(first.socket.c_str());
    EXPECT_EQ(deviceOpen(fd).status, ST_DONE) << "and still serves";
    deviceDisconnect(fd);
}

// What a driver finds at the socket's staging name: its own user's stale socket is replaced,
// anything of another user or that is no socket is left alone, and the refusal says why.
TEST(ProcessCommandLine, AStagingNameLeftBehindIsReplacedOnlyWhenItIsOurs) {
    struct Case {
        const char* name;
        bool socket;
        uid_t owner;
        bool serves;
        const char* says;
    } cases[] = {
        {"a stale socket of ours", true, geteuid(), true, ""},
        {"a socket of another user", true, 65534, false, "belongs to another user"},
        {"a plain file of ours", false, geteuid(), false, "is not a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user takes root, so without it this case is passed over and the
        // other two still run.
        if (c.owner != geteuid() && geteuid() != 0) continue;
        test::VorlaneProcess driver;
        const std::string staging = driver.socket + ".new";
        if (c.socket) {
            // bind creates the socket file and close does not remove it, which leaves a name that
            // nobody serves.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strcpy(addr.sun_path, staging.c_str());
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(fd);
        } else {
            std::ofstream(staging) << "keep";
        }
        // lchown changes the name itself and follows no symlink. For the cases of our own user the
        // owner stays as it was.
        ASSERT_EQ(lchown(staging.c_str(), c.owner, c.owner), 0);
        const bool served = driver.start({"--midi-out", "none", "--midi-in", "none"}, {false, false, ""});
        EXPECT_EQ(served, c.serves) << driver.file("stderr");
        if (served) {
            EXPECT_EQ(driver.stop(), 0);
            // A driver that started has replaced the staging socket, so the checks below, for a
            // refusal, don't apply.
            continue;
        }
        EXPECT_NE(driver.file("stderr").find(c.says), std::string::npos) << driver.file("stderr");
        struct stat st{};
        // After a refusal the name must still exist and keep its owner.
        ASSERT_EQ(lstat(staging.c_str(), &st), 0) << "left alone";
        EXPECT_EQ(st.st_uid, c.owner);
    }
}

}  // namespace
}  // namespace vrl

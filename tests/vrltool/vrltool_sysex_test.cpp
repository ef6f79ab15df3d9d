// vrltool sysex recv and send through a real vorlane process: dumps at MIDI IN at a librarian's
// speed, and a driver that ends while a dump goes in or out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vorlane_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// vrltool running in the driver's folder, its output in files.
struct Vrltool {
    pid_t pid = -1;
    std::string dir;
    int status = -1;

    Vrltool(const std::string& folder, const std::string& args) : dir(folder) {
        const std::string cmd = "cd '" + dir + "' && exec '" VRL_BIN_DIR "/vrltool' " + args +
                                " >vrltool-out.txt 2>vrltool-err.txt";
        pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Vrltool() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string out() const { return slurp(dir + "/vrltool-out.txt"); }
    std::string err() const { return slurp(dir + "/vrltool-err.txt"); }
    bool waitOutput(const std::string& text, int seconds = 20) const {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (out().find(text) == std::string::npos) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The exit status once it ended (-1 for a signal or after 60 s).
    int finish() {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (pid > 0 && Clock::now() < end) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
};

// A 1000-byte dump that differs from its neighbours in every data byte.
Bytes dump(uint8_t n) {
    Bytes m{0xF0, 0x43, 0x00, 0x09};
    for (size_t i = 4; i + 1 < 1000; ++i) m.push_back(uint8_t((i * 5 + n * 11) & 0x7F));
    m.push_back(0xF7);
    return m;
}

Bytes dumps(int count) {
    Bytes all;
    for (int n = 0; n < count; ++n) {
        const Bytes m = dump(uint8_t(n));
        all.insert(all.end(), m.begin(), m.end());
    }
    return all;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Thirty dumps fed faster than the program reads them arrive whole and in order: the pipe holds
// the sender back, so no overflow cuts them.
TEST(VrltoolSysEx, DumpsAtALibrariansSpeedArriveByteIdentical) {
    for (const int bytesPerMs : {250, 1000}) {
        SCOPED_TRACE(std::to_string(bytesPerMs) + " KB/s");
        vrl::test::VorlaneProcess driver;
        ASSERT_TRUE(driver.start());
        Vrltool recv(driver.dir, "sysex recv dumps.VR --track 2 --seconds 1 --socket '" + driver.socket + "'");
        ASSERT_TRUE(recv.waitOutput("waiting for SysEx data")) << recv.err();
        const Bytes all = dumps(30);
        const auto began = Clock::now();
        for (size_t at = 0; at < all.size(); at += size_t(bytesPerMs)) {
            driver.inject(Bytes(all.begin() + ptrdiff_t(at), all.begin() + ptrdiff_t(at + size_t(bytesPerMs))));
            std::this_thread::sleep_until(began + std::chrono::milliseconds(at / size_t(bytesPerMs) + 1));
        }
        EXPECT_EQ(recv.finish(), 0) << recv.err();
        EXPECT_EQ(recv.err(), "");
        EXPECT_NE(recv.out().find("30002 bytes of SysEx recv'd"), std::string::npos) << recv.out();  // and the end mark
        const std::string saved = slurp(driver.dir + "/dumps.VR");
        EXPECT_NE(saved.find(text(all)), std::string::npos) << "the saved track is not the thirty dumps";
    }
}

// The MIDI OUT bytes a capture holds, as one string.
std::string capturedText(const vrl::test::VorlaneProcess& driver) {
    std::string bytes;
    for (const auto& c : driver.captured()) bytes += char(c.byte);
    return bytes;
}

// Thirty dumps saved by a reception, for the sends below.
std::string savedDumps(const Bytes& all) {
    vrl::test::VorlaneProcess driver;
    if (!driver.start()) return {};
    Vrltool recv(driver.dir, "sysex recv dumps.VR --track 2 --seconds 0.5 --socket '" + driver.socket + "'");
    if (!recv.waitOutput("waiting for SysEx data")) return {};
    driver.inject(all);
    if (recv.finish() != 0) return {};
    return slurp(driver.dir + "/dumps.VR");
}

// The driver ends while thirty dumps go out: the count is what the driver took (and what reached
// the wire, give or take the request it was writing), and any loss fails the command and says so.
TEST(VrltoolSysEx, SendReportsWhatTheDriverTookWhenItEnds) {
    const Bytes all = dumps(30);
    const std::string song = savedDumps(all);
    ASSERT_NE(song.find(text(all)), std::string::npos);
    for (const int afterMs : {0, 20, 50, 80, 120, 170, 220}) {
        SCOPED_TRACE("SIGTERM " + std::to_string(afterMs) + " ms into the send");
        vrl::test::VorlaneProcess driver;
        ASSERT_TRUE(driver.start());
        std::ofstream(driver.dir + "/dumps.VR", std::ios::binary) << song;
        Vrltool send(driver.dir, "sysex send dumps.VR --track 2 --socket '" + driver.socket + "'");
        ASSERT_FALSE(driver.waitCaptured(1, 20000).empty()) << send.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        (void)driver.stop();
        const int status = send.finish();
        const std::string out = send.out();
        const size_t at = out.find(" bytes of SysEx data sent");
        ASSERT_NE(at, std::string::npos) << out;
        const size_t begin = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
        const long sent = std::stol(out.substr(begin, at - begin));
        const long wire = long(capturedText(driver).size());
        EXPECT_LE(sent, wire);
        EXPECT_LE(wire - sent, 1000) << "at most the message being written when the driver ended";
        EXPECT_EQ(sent % 1000, 0) << "whole messages";
        // Once every dump went, the driver's end may still be noticed (and reported) before vrltool ends.
        if (sent < 30000 || status != 0) {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(send.err().find("the vorlane driver has ended"), std::string::npos) << send.err();
        }
    }
}

// The driver ends in the middle of a reception: the dumps that arrived whole are saved, the one
// it cut is not, and the loss fails the command and says so.
TEST(VrltoolSysEx, RecvSavesTheWholeDumpsWhenTheDriverEnds) {
    vrl::test::VorlaneProcess driver;
    ASSERT_TRUE(driver.start());
    Vrltool recv(driver.dir, "sysex recv dumps.VR --track 2 --seconds 5 --socket '" + driver.socket + "'");
    ASSERT_TRUE(recv.waitOutput("waiting for SysEx data")) << recv.err();
    const Bytes whole = dumps(5);
    Bytes fed = whole;
    const Bytes cut = dump(9);
    fed.insert(fed.end(), cut.begin(), cut.begin() + 400);
    driver.inject(fed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)driver.stop();
    EXPECT_EQ(recv.finish(), 1) << recv.out();
    EXPECT_NE(recv.err().find("the vorlane driver has ended"), std::string::npos) << recv.err();
    const std::string saved = slurp(driver.dir + "/dumps.VR");
    EXPECT_NE(saved.find(text(whole)), std::string::npos) << "the five whole dumps are saved";
    EXPECT_EQ(saved.find(text(Bytes(cut.begin(), cut.begin() + 400))), std::string::npos) << "not the cut one";
}

}  // namespace

// Ctrl-C during play and record: the command ends cleanly and exits 130. A driver lost during play
// fails it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vorlane_process.h"
#include "tests/vrltool/tool_run.h"

namespace vrl::test {
namespace {

// Note C3 held for 20 beats at tempo 120: ten seconds of play.
const std::string LONG_NOTE("MThd\0\0\0\6\0\0\0\1\0\x78MTrk\0\0\0\x0D\0\x90\x3C\x40\x92\x60\x80\x3C\0\0\xFF\x2F\0", 35);

// A driver and a song of one held note in its folder.
class LongPlay : public ::testing::Test {
protected:
    // The driver starts first and an ASSERT guards it, so no test body runs without a serving
    // driver. Each test gets its own.
    void SetUp() override {
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(writeFile(driver.dir + "/long.mid", LONG_NOTE));
        options.dir = driver.dir;
    }
    VorlaneProcess driver;
    ToolRunOptions options;
};

TEST_F(LongPlay, InterruptStopsWithNotesOffAndExits130) {
    // One second into a ten-second note, so the 8-second limit below tells an interrupted play
    // from a complete one.
    options.interruptAfterMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    const ToolRun r = runVrltool({"play", "long.mid", "--socket", driver.socket}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "stopped, not played to its end";
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.out.find("long.mid: 1 measures in 00:01"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", stopped\n"), std::string::npos) << r.out;
    // The held note was sounded and then ended.
    const std::vector<CapturedByte> got = driver.waitCaptured(6, 3000);
    std::vector<uint8_t> bytes;
    for (const CapturedByte& b : got) bytes.push_back(b.byte);
    // Looks for the whole note-on 90 3C 40, as other bytes may come before it. Without a match the
    // loop ends with on + 2 at or past the size.
    size_t on = 0;
    while (on + 2 < bytes.size() && !(bytes[on] == 0x90 && bytes[on + 1] == 0x3C && bytes[on + 2] == 0x40)) ++on;
    ASSERT_LT(on + 2, bytes.size()) << "the note was played";
    bool ended = false;
    // Accepts both ways to end the note: 3C 00, a note-on with velocity 0, or 80 3C with any
    // velocity. Starting at on + 3 keeps i - 1 inside the captured bytes.
    for (size_t i = on + 3; i + 1 < bytes.size(); ++i)
        ended = ended || (bytes[i] == 0x3C && (bytes[i + 1] == 0 || bytes[i - 1] == 0x80));
    EXPECT_TRUE(ended) << "a note off for C3 after the interrupt";
}

TEST_F(LongPlay, ALostDriverStopsItAndExits1) {
    // Written by the tool thread, so it is read only after the join.
    ToolRun r;
    std::thread tool([&] { r = runVrltool({"play", "long.mid", "--socket", driver.socket}, options); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(::kill(driver.pid, SIGKILL), 0);
    ::waitpid(driver.pid, nullptr, 0);
    // The child was reaped just above; without this the destructor's stop() would signal a process
    // number that may belong to another process by then.
    driver.pid = -1;
    tool.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("E: VORLANE$: the vorlane driver has ended; play stopped\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(", stopped by an error\n"), std::string::npos) << r.out;
}

TEST(Interrupt, RecordSavesWhatWasRecordedAndExits130) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start());
    ToolRunOptions options;
    options.dir = driver.dir;
    // The eight notes below take about 8 * 150 = 1200 ms, so they are sent before the interrupt at
    // 2000 ms.
    options.interruptAfterMs = 2000;
    ToolRun r;
    std::thread tool([&] {
        r = runVrltool({"record", "take.VR", "--track", "4", "--measures", "20", "--socket", driver.socket}, options);
    });
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        driver.inject({0x90, uint8_t(0x30 + i), 0x40});
        driver.inject({0x80, uint8_t(0x30 + i), 0x40});
    }
    tool.join();
    EXPECT_EQ(r.status, 130) << r.err;
    // Fresh options, because the ones above would carry the interrupt into this run as well.
    ToolRunOptions here;
    here.dir = driver.dir;
    const ToolRun info = runVrltool({"info", "take.VR"}, here);
    ASSERT_EQ(info.status, 0) << info.err;
    // One track holds data, and it is track 4, the one given to --track.
    EXPECT_NE(info.out.find("tracks 1\n4 "), std::string::npos) << info.out;
}

}  // namespace
}  // namespace vrl::test

// Pause and Continue on a JACK wire with long cycles: the driver hands instants to the wire a
// period ahead, and a pause drops those that have not sounded; Continue plays them, once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "sequencer/input_thread.h"
#include "tests/driver/jack_recorder.h"
#include "tests/driver/jack_rig.h"
#include "tests/sequencer/engine_test_support.h"
#include "tests/support/vorlane_process.h"

namespace vrl::test {
namespace {

class JackPauseTest : public EngineTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "under ThreadSanitizer the cycles run late: the first instants are all past due";
#endif
        std::string jackd;
        if (!findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
        server = std::make_unique<JackServer>(jackd, "1024");
        EngineTest::SetUp();
    }

    void openLink() override {
        ASSERT_TRUE(recorder.open(*server));
        ASSERT_TRUE(startOn(*server, driver, {"--midi-out", "jack:vrlrec:in", "--midi-in", "none"}))
            << driver.file("stderr");
        ASSERT_TRUE(waitUntil([&] { return jack_port_connected(recorder.port) > 0; })) << driver.file("stderr");
        ASSERT_EQ(openDeviceLink(driver.socket), 0);
        sendCommand(MPU_RESET, 0);
        ASSERT_EQ(sendCommand(MPU_UART_MODE, 0), 0u);
        ASSERT_EQ(startInputThread(), 0);
    }

    void TearDown() override {
        if (server == nullptr) return;
        EngineTest::TearDown();
        stopInputThread();
        driver.stop();
    }

    // The note ons received so far: channel and key.
    std::vector<std::pair<int, int>> noteOns() {
        std::vector<std::pair<int, int>> out;
        const int n = recorder.count.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            if ((recorder.bytes[i][0] & 0xF0) == 0x90 && recorder.bytes[i][2] != 0)
                out.push_back({recorder.bytes[i][0] & 0x0F, recorder.bytes[i][1]});
        return out;
    }

    std::unique_ptr<JackServer> server;
    JackRecorder recorder;
    VorlaneProcess driver;
};

// A note every 2 ms (an instant every millisecond and more of them within the wire's 23 ms lead),
// paused three times: every note on arrives exactly once, in the song's order.
TEST_F(JackPauseTest, PauseAndContinueSoundEveryNoteOnceInOrder) {
    ASSERT_TRUE(devlink.timedOutput);
    ASSERT_GT(devlink.outputLeadNs.load(), 20000000) << "a lead of one 1024-frame period";
    fastTempo();  // 2 ms a tick
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    constexpr int NOTES = 400;
    std::vector<uint8_t> t;
    std::vector<std::pair<int, int>> want;
    for (int i = 0; i < NOTES; ++i) {
        const uint8_t ch = uint8_t(i / 100), key = uint8_t(20 + i % 100);
        t.insert(t.end(), {uint8_t(i == 0 ? 0 : 1), uint8_t(0x90 | ch), key, 100, 1, uint8_t(0x80 | ch), key, 0});
        want.push_back({ch, key});
    }
    t.insert(t.end(), {0, 0xFC});
    setTrack(0, t);
    startPlay();
    size_t heard = 0;
    for (int pause = 0; pause < 3; ++pause) {
        sleepMilliseconds(150);
        togglePause();
        ASSERT_TRUE(waitIdle());
        sleepMilliseconds(150);
        const size_t now = noteOns().size();
        EXPECT_GT(now, heard) << "pause " << pause << " came after more notes";
        EXPECT_LT(now, size_t(NOTES)) << "pause " << pause << " came before the song's end";
        heard = now;
        sleepMilliseconds(100);
        EXPECT_EQ(noteOns().size(), heard) << "notes arrived while paused";
        togglePause();
    }
    ASSERT_TRUE(waitIdle());
    (void)waitUntil([&] { return noteOns().size() >= want.size(); }, 5);
    sleepMilliseconds(200);
    EXPECT_EQ(noteOns(), want);
}

}  // namespace
}  // namespace vrl::test

// A storm of random bytes at the driver's MIDI IN into a take: the take ends at its length, and the
// saved song loads and scans. VRL_STORM_SECONDS sets the length (a few seconds by default; run it
// for minutes by hand) and VRL_STORM_RATE the bytes a second (3000; a track holds about six minutes
// of them).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "devproto/mpu_commands.h"
#include "dialogs/record_setup.h"
#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "songfiles/song_file.h"
#include "songfiles/song_sink.h"
#include "take_fixture.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/headless/headless_backend.h"
#include "ui/window.h"

namespace vrl {
namespace {

using Bytes = std::vector<uint8_t>;

int fromEnvironment(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    const int v = text ? std::atoi(text) : 0;
    return v > 0 ? v : otherwise;
}

// Scans track t from its start to its END OF TRACK; false with the index where it failed.
bool scansToTheEnd(int t, int32_t& at) {
    cursor[t].index = 0;
    cursor[t].source = SOURCE_TRACK;
    cursor[t].buffer = tracks.buffer[t];
    cursor[t].limit = song.usedLength[t];
    for (;;) {
        at = cursor[t].index;
        if (scanNext(t) != 0) return false;
        if (current[t].flags & EV_END_OF_TRACK) return cursor[t].index == song.usedLength[t];
    }
}

class StormTest : public TakeFixture {};

TEST_F(StormTest, RandomBytesIntoATakeThatEndsOnTimeAndLoads) {
    const int seconds = fromEnvironment("VRL_STORM_SECONDS", 3);
    const int perTick = fromEnvironment("VRL_STORM_RATE", 3000) / 100;  // bytes every 10 ms
    const int measures = seconds * 10 / 24 > 0 ? seconds * 10 / 24 : 1;  // 2.4 s a measure at tempo 100
    const uint32_t limitMs = uint32_t(measures) * 2400 * 3 / 2 + 20000;
    // Room for all of it: the take is to end at its length, not when the track is full.
    int32_t sizes[16];
    for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
    sizes[0] = TRACK_SIZE_MAX;
    freeTrackBuffers();
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    clearSong();
    resetInterface();
    std::atomic<bool> ended{false};
    std::atomic<uint64_t> sent{0};
    std::chrono::steady_clock::time_point rolled, stopped;
    std::thread storm([&] {
        std::mt19937 random(2026);
        while (record.pendingStart.load() != MPU_RECORD_START && !ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto next = std::chrono::steady_clock::now();
        while (!ended) {
            Bytes bytes(size_t(perTick > 0 ? perTick : 1));
            for (uint8_t& b : bytes) b = uint8_t(random());
            inject(bytes);
            sent += bytes.size();
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    runTake(MODE_RECORD, 0, measures, 0, [&](Hwnd standby) {
        post(standby, WM_COMMAND, SB_START);
        ASSERT_TRUE(waitFor([] { return record.pendingStart.load() == MPU_RECORD_START; }));
        rolled = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitFor([] { return transport.transportMode.load() == MODE_IDLE; }, limitMs))
            << "the take did not end";
        stopped = std::chrono::steady_clock::now();
    });
    ended = true;
    storm.join();

    const double took = std::chrono::duration<double>(stopped - rolled).count();
    std::printf("storm: %llu bytes in %.1f s, take of %d measures ended after %.1f s (%.1f s due), %d bytes recorded\n",
                static_cast<unsigned long long>(sent.load()), took, measures, took, measures * 2.4,
                int(song.usedLength[0]));
    EXPECT_EQ(cursor[0].measures, measures);
    EXPECT_GT(took, measures * 2.4 - 1.0) << "the take was cut short";
    EXPECT_FALSE(record.lastTakeFull.load());
    int32_t at = 0;
    EXPECT_TRUE(scansToTheEnd(0, at)) << "at index " << at;

    const std::string file = dir + "/storm.VR";
    setSongFileName(file.c_str());
    songFile.saveAsMidi = false;
    ASSERT_EQ(saveSong(silentSongSink()), SONG_OK);
    const int32_t used = song.usedLength[0];
    clearSong();
    setSongFileName(file.c_str());
    ASSERT_EQ(identifySongFile(silentSongSink()), SONG_OK);
    ASSERT_EQ(loadSong(silentSongSink()), SONG_OK);
    EXPECT_EQ(song.usedLength[0], used);
    EXPECT_TRUE(scansToTheEnd(0, at)) << "after the load, at index " << at;
}

}  // namespace
}  // namespace vrl

// Tempo changes: kept by the import at their places, played, chased at a positioned start, written
// back by the export and the native file. Lengths are the time of the last note on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "../sequencer/engine_test_support.h"
#include "sequencer/chase.h"
#include "sequencer/meta_event.h"
#include "sequencer/metronome.h"
#include "sequencer/recording.h"
#include "sequencer/song_values.h"
#include "song_fixture.h"

namespace vrl::test {
namespace {

// A Standard MIDI File read on its own terms: every Set Tempo of every chunk (120 beats a minute
// before the first) and the last note on of the chunks the program keeps, in seconds.
double referenceSeconds(const Bytes& f) {
    const uint32_t division = (uint32_t{f[12]} << 8) | f[13];
    const int chunks = std::min((f[10] << 8) | f[11], 17);
    std::multimap<int64_t, uint32_t> tempos;
    int64_t lastNote = 0;
    size_t at = 14;
    for (int k = 1; k <= chunks && at + 8 <= f.size(); ++k) {
        const size_t len = (size_t{f[at + 4]} << 24) | (size_t{f[at + 5]} << 16) | (size_t{f[at + 6]} << 8) | f[at + 7];
        size_t p = at + 8;
        const size_t end = std::min(f.size(), p + len);
        const bool notesKept = chunks == 1 || k >= 2;
        auto varLenAt = [&](size_t& q) {
            uint32_t v = 0;
            while (q < end) {
                const uint8_t b = f[q++];
                v = (v << 7) | (b & 0x7F);
                if (!(b & 0x80)) break;
            }
            return v;
        };
        int64_t tick = 0;
        uint8_t status = 0;
        while (p < end) {
            tick += varLenAt(p);
            uint8_t b = f[p];
            if (b == 0xFF) {
                const uint8_t type = f[p + 1];
                p += 2;
                const uint32_t n = varLenAt(p);
                if (type == 0x51 && n == 3)
                    tempos.emplace(tick, (uint32_t{f[p]} << 16) | (uint32_t{f[p + 1]} << 8) | f[p + 2]);
                p += n;
                if (type == 0x2F) break;
                continue;
            }
            if (b == 0xF0 || b == 0xF7) {
                ++p;
                p += varLenAt(p);
                continue;
            }
            if (b & 0x80) status = f[p++];
            const bool two = (status & 0xE0) != 0xC0;
            if ((status & 0xF0) == 0x90 && f[p + 1] != 0 && notesKept) lastNote = std::max(lastNote, tick);
            p += two ? 2 : 1;
        }
        at += 8 + len;
    }
    double seconds = 0;
    int64_t from = 0;
    uint32_t us = 500000;
    for (const auto& [tick, value] : tempos) {
        if (tick >= lastNote) break;
        seconds += double(tick - from) * us / division / 1e6;
        from = tick;
        us = value;
    }
    return seconds + double(lastNote - from) * us / division / 1e6;
}

// The song in memory as the play thread times it: the song's tempo, then each track's tempo changes
// at their ticks; the last note on of any track.
double songSeconds() {
    std::multimap<int64_t, uint8_t> tempos;
    int64_t lastNote = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (song.usedLength[t] <= 2 || tracks.buffer[t][0] == 0xF0) continue;
        pointCursor(CURSOR_SCRATCH, tracks.buffer[t], song.usedLength[t], SOURCE_TRACK);
        const TrackCursor& c = cursor[CURSOR_SCRATCH];
        current[CURSOR_SCRATCH] = EventRecord{};
        int64_t tick = 0;
        while (c.index < song.usedLength[t] && scanNext(CURSOR_SCRATCH) == SCAN_OK) {
            const EventRecord& e = current[CURSOR_SCRATCH];
            tick += e.delay;
            if ((e.flags & EV_META) && e.kind == 0x51) {
                const uint8_t* d = c.buffer + scanner.dataPosition[CURSOR_SCRATCH];
                tempos.emplace(tick, tempoFromMicroseconds((uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2]));
            }
            if (!(e.flags & (EV_META | EV_MARK)) && e.kind == 0x90 && e.data2 != 0) lastNote = std::max(lastNote, tick);
        }
    }
    auto msPerTick = [](uint8_t bpm) { return double(float(60000u / bpm) / float(song.timebase)); };
    double ms = 0;
    int64_t from = 0;
    uint8_t bpm = song.tempo;
    for (const auto& [tick, value] : tempos) {
        if (tick >= lastNote) break;
        ms += double(tick - from) * msPerTick(bpm);
        from = tick;
        bpm = value;
    }
    return (ms + double(lastNote - from) * msPerTick(bpm)) / 1000.0;
}

// A format 1 file at 120 ticks a beat in 4/4: a conductor of `changes` tempo changes, one a measure
// and each at another beat of it (from 60 to 200 beats a minute), and a track of a note on every
// beat up to the measure after the last change.
Bytes generatedTempoMap(int changes) {
    Bytes conductor, notes;
    int64_t at = 0;
    auto tempo = [&](int64_t tick, uint32_t us) {
        const Bytes d = varLen(uint32_t(tick - at));
        conductor.insert(conductor.end(), d.begin(), d.end());
        append(conductor, {0xFF, 0x51, 0x03});
        appendBE(conductor, us, 3);
        at = tick;
    };
    tempo(0, 500000);
    for (int k = 1; k <= changes; ++k)
        tempo(int64_t(k) * 480 + (k % 4) * 120, 60000000u / uint32_t(60 + (k * 37) % 141));
    append(conductor, {0x00, 0xFF, 0x2F, 0x00});
    const int beats = (changes + 2) * 4;
    // Each beat: a note on at its start, its note off a beat later, the next note on at delta 0.
    for (int b = 0; b < beats; ++b) append(notes, {0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0x40});
    append(notes, {0x00, 0xFF, 0x2F, 0x00});
    return smf(1, 120, {conductor, notes});
}

class TempoMapTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        int32_t sizes[16];
        for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        clearSong();
        songFile = SongFileState{};
        char tmpl[] = "/tmp/vrl-tempo-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        useVirtualTime();
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    int loadPath(const std::string& p) { return loadSongAt(sink, p); }
    int saveAs(const std::string& name, bool midi) { return saveSongAt(sink, path(name), midi); }

    // Plays the song from `measure` in virtual time; the note ons sent, with their times from the start.
    std::vector<SentMessage> playFrom(uint16_t measure) {
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        JumpClock::nowNs = 0;
        // As the control panel's start measure sets it.
        play.startMeasure = measure;
        play.startChanged = measure > 1;
        if (measure == 1) play.positioned = false;
        EXPECT_TRUE(playToEnd(60000));
        std::vector<SentMessage> ons;
        for (SentMessage& m : channelMessages())
            if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() >= 3 && m.bytes[2] != 0) ons.push_back(m);
        return ons;
    }
    double playedSeconds() {
        const std::vector<SentMessage> ons = playFrom(1);
        return ons.empty() ? 0.0 : double(ons.back().timeNs) / 1e9;
    }

    std::string dir;
    RecordingSongSink sink;
};

// Real files with tempo maps and a generated one of 50 changes keep their length within the
// rounding of each change to whole beats a minute: imported, played, and after both round trips.
TEST_F(TempoMapTest, LengthsFollowTheFilesTempoMap) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases = {{"openttd-be-sharp.mid", readFile(std::string(VRL_MIDI_DIR) + "/openttd-be-sharp.mid")},
                               {"faust-take5.mid", readFile(std::string(VRL_MIDI_DIR) + "/faust-take5.mid")},
                               {"fifty-changes.mid", generatedTempoMap(50)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double want = referenceSeconds(c.bytes);
        writeFile(path(c.name), c.bytes);
        clearSong();
        ASSERT_EQ(loadPath(path(c.name)), SONG_OK);
        const double imported = songSeconds();
        const double played = playedSeconds();
        ASSERT_EQ(saveAs("copy.vr", false), SONG_OK);
        clearSong();
        ASSERT_EQ(loadPath(path("copy.vr")), SONG_OK);
        const double native = songSeconds();
        const double nativePlayed = playedSeconds();
        ASSERT_EQ(saveAs("copy.mid", true), SONG_OK);
        const double exported = referenceSeconds(readFile(path("copy.mid")));
        clearSong();
        ASSERT_EQ(loadPath(path("copy.mid")), SONG_OK);
        const double midi = songSeconds();
        std::printf("%s: file %.2f s, imported %.2f, played %.2f, .VR %.2f (played %.2f), exported %.2f, .MID %.2f\n",
                    c.name.c_str(), want, imported, played, native, nativePlayed, exported, midi);
        for (double got : {imported, played, native, nativePlayed, exported, midi}) EXPECT_NEAR(got, want, want * 0.01);
        EXPECT_TRUE(boxes().empty());
        for (const char* name : {"copy.vr", "copy.mid"}) std::filesystem::remove(path(name));
    }
}

// A start at a measure after a tempo change plays at that tempo; the song's own tempo stays, a
// start at the beginning plays at it again, and the tempo shown is the one in force.
TEST_F(TempoMapTest, StartAfterAChangePlaysAtItsTempo) {
    // 120 beats a minute, 60 from measure 3 on; a note on every beat of 6 measures.
    Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    const Bytes d = varLen(960);
    conductor.insert(conductor.end(), d.begin(), d.end());
    append(conductor, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    Bytes notes;
    for (int b = 0; b < 24; ++b) append(notes, {0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0x40});
    append(notes, {0x00, 0xFF, 0x2F, 0x00});
    writeFile(path("ritard.mid"), smf(1, 120, {conductor, notes}));
    ASSERT_EQ(loadPath(path("ritard.mid")), SONG_OK);
    EXPECT_EQ(song.tempo, 120);

    struct Start {
        uint16_t measure;
        double firstGapMs;  // between the first two note ons
        size_t notes;
    };
    for (const Start& s : {Start{4, 1000.0, 12}, Start{1, 500.0, 24}, Start{3, 1000.0, 16}}) {
        SCOPED_TRACE(s.measure);
        const std::vector<SentMessage> ons = playFrom(s.measure);
        ASSERT_EQ(ons.size(), s.notes);
        EXPECT_NEAR(msBetween(ons[0], ons[1]), s.firstGapMs, 1.0);
        EXPECT_NEAR(msBetween(ons[ons.size() - 2], ons.back()), 1000.0, 1.0);
        EXPECT_EQ(tempoInForce(), 60);
        EXPECT_EQ(song.tempo, 120);
    }
    // A take (record mode) starts at the song's start, at the song's own tempo.
    ASSERT_TRUE(armTake(MODE_RECORD));
    TakeSetup take;
    take.track = 2;
    take.measures = 2;
    setupTake(take);
    startTake();
    EXPECT_EQ(tempoInForce(), 120);
    EXPECT_FLOAT_EQ(songTiming().msPerTick, 500.0f / 120);
    stopTake();
    EXPECT_TRUE(waitIdle());
    setMetronome(false);
    joinClickThread();
}

// A loop over measures 1 and 2 with a change to 60 at measure 2: every pass starts at the tempo
// in force at its start again (120), and the tempo shown follows.
TEST_F(TempoMapTest, ALoopRestartsAtItsStartsTempo) {
    Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
    append(conductor, {0x00, 0xFF, 0x2F, 0x00});
    Bytes notes;
    for (int b = 0; b < 12; ++b) append(notes, {0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0x40});
    append(notes, {0x00, 0xFF, 0x2F, 0x00});
    writeFile(path("loop.mid"), smf(1, 120, {conductor, notes}));
    ASSERT_EQ(loadPath(path("loop.mid")), SONG_OK);
    {
        std::lock_guard<std::mutex> lock(sent.mutex);
        sent.buffers.clear();
    }
    JumpClock::nowNs = 0;
    settings.options.fetch_or(OPTION_LOOP);
    transport.endMeasure = 3;
    startPlay();
    auto noteOns = [&] {
        std::vector<SentMessage> ons;
        for (SentMessage& m : channelMessages())
            if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() >= 3 && m.bytes[2] != 0) ons.push_back(m);
        return ons;
    };
    for (int i = 0; i < 2000 && noteOns().size() < 24; ++i) sleepMilliseconds(1);
    settings.options.fetch_and(uint8_t(~OPTION_LOOP));
    play.stopRequest = true;
    EXPECT_TRUE(waitIdle());
    transport.endMeasure = 9999;
    const std::vector<SentMessage> ons = noteOns();
    ASSERT_GE(ons.size(), 24u);
    // Each pass: four beats at 120 (the gap into measure 2 included), four at 60 (the gap into the
    // next pass included).
    for (size_t k = 1; k < 24; ++k)
        EXPECT_NEAR(msBetween(ons[k - 1], ons[k]), (k % 8 >= 1 && k % 8 <= 4) ? 500.0 : 1000.0, 1.0) << k;
    EXPECT_EQ(song.tempo, 120);
}

}  // namespace
}  // namespace vrl::test

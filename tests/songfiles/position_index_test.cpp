// Positioning from the measure index gives what the walk from every track's start gives: cursors,
// records, counters, carry, measures and messages, on real files and on tracks with loops.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/scanner.h"
#include "sequencer/transport.h"
#include "song_fixture.h"

namespace vrl::test {
namespace {

// Everything positioning leaves behind.
struct Outcome {
    TrackCursor cursors[16];
    EventRecord records[16];
    uint32_t statusReset = 0;
    LocatedPositions where;
    uint16_t playMask = 0, timingCheckOff = 0, currentMeasure = 0, songMeasures = 0;
    uint8_t beat = 0;
    std::vector<std::string> boxes;

    bool operator==(const Outcome& o) const {
        for (int t = 0; t < 16; ++t) {
            const TrackCursor &a = cursors[t], &b = o.cursors[t];
            if (a.buffer != b.buffer || a.index != b.index || a.carry != b.carry || a.measures != b.measures ||
                a.xferCount != b.xferCount || a.restCount != b.restCount || a.source != b.source ||
                a.limit != b.limit || std::memcmp(&records[t], &o.records[t], sizeof(EventRecord)) != 0)
                return false;
        }
        return statusReset == o.statusReset && std::memcmp(&where, &o.where, sizeof where) == 0 &&
               playMask == o.playMask && timingCheckOff == o.timingCheckOff &&
               currentMeasure == o.currentMeasure && songMeasures == o.songMeasures && beat == o.beat &&
               boxes == o.boxes;
    }
};

// Positions to p from the same starting state, with the index or by the full walk. `seed` fills the
// records with what an earlier play may have left in them.
Outcome positioned(int32_t p, bool byIndex, uint8_t seed) {
    for (int t = 0; t < 16; ++t) {
        auto* bytes = reinterpret_cast<uint8_t*>(&current[t]);
        for (size_t k = 0; k < sizeof(EventRecord); ++k) bytes[k] = uint8_t(seed * 31 + t * 7 + k);
        current[t].flags &= EV_EDITOR_1 | EV_EDITOR_2 | EV_TWO_DATA;
    }
    play.playMask = song.activeTracks;
    play.timingCheckOff = 0;
    clearScriptedBoxes();
    if (byIndex)
        positionSong(p);
    else
        positionSongByWalk(p);
    Outcome o;
    std::copy(cursor, cursor + 16, o.cursors);
    std::copy(current, current + 16, o.records);
    o.statusReset = scanner.statusResetMask.load() & 0xFFFF;
    o.where = located;
    o.playMask = play.playMask;
    o.timingCheckOff = play.timingCheckOff;
    o.currentMeasure = transport.currentMeasure;
    o.songMeasures = transport.songMeasures;
    o.beat = transport.beat;
    o.boxes = boxTexts();
    return o;
}

// Compares index and walk for the count and for every measure start to two past the song's end,
// and for a point inside each measure; the song's measures counted.
int expectSameEverywhere() {
    const Outcome count = positioned(-1, false, 1);
    EXPECT_EQ(positioned(-1, true, 1), count) << "count";
    const int32_t sixteenths = song.beatsPerMeasure * 4;
    for (int32_t m = 0; m <= count.songMeasures + 1; ++m) {
        for (int32_t p : {m * sixteenths, m * sixteenths + 3}) {
            const uint8_t seed = uint8_t(m + p);
            EXPECT_EQ(positioned(p, true, seed), positioned(p, false, seed)) << "position " << p;
        }
    }
    return count.songMeasures;
}

using PositionIndex = SongTest;

TEST_F(PositionIndex, SameAsTheWalkOnEveryFileAtEveryMeasure) {
    const std::vector<std::string> names = realMidiFiles();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        clearSong();
        if (loadPath(std::string(VRL_MIDI_DIR) + "/" + name) != SONG_OK) continue;
        setActiveTracks(0xFFFF);
        expectSameEverywhere();
        // A meter of three beats: the index built for four still gives the walk's results.
        setBeatsPerMeasure(3);
        expectSameEverywhere();
    }
}

// One 4/4 measure at timebase 120: a note with status, one by running status, NO-OP, END MEASURE.
void measure(Bytes& t, uint8_t key) { append(t, {0, 0x90, key, 100, 120, key, 0, 239, 0xF8, 121, 0xF9}); }

Bytes loop(uint8_t command, int segment, uint8_t repeats) {
    return {0xFF, command, uint8_t(segment), uint8_t(segment >> 8), repeats, 0xF7};
}

TEST_F(PositionIndex, SameAsTheWalkOnLoopsMetaEventsAndBrokenTracks) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {  // two measures repeated three times, then one more
        Bytes t;
        measure(t, 60);
        measure(t, 62);
        const Bytes x = loop(CMD_XFER, int(t.size()), 3);
        t.insert(t.end(), x.begin(), x.end());
        measure(t, 64);
        append(t, {0, 0xFC});
        cases.push_back({"XFER over two measures", t});
    }
    {  // half a measure repeated by REST, a meta event between, a loop inside the repeated part
        Bytes t;
        append(t, {0, 0x90, 60, 100, 120, 0x80, 60, 0});
        const size_t start = t.size();
        append(t, {60, 0xFF, 0x01, 2, 'h', 'i', 60, 61, 90});
        const Bytes inner = loop(CMD_XFER, 3, 2);
        t.insert(t.end(), inner.begin(), inner.end());
        append(t, {100, 0x80, 61, 0});
        const Bytes r = loop(CMD_REST, int(t.size() - start), 200);
        t.insert(t.end(), r.begin(), r.end());
        append(t, {0, 0xFC});
        cases.push_back({"REST with a meta event and a loop inside", t});
    }
    {  // running status at the very start takes the status an earlier play left
        Bytes t = {10, 60, 100};
        measure(t, 62);
        measure(t, 64);
        append(t, {0, 0xFC});
        cases.push_back({"running status first", t});
    }
    {  // bad data in measure 3: the walk stops there
        Bytes t;
        measure(t, 60);
        measure(t, 62);
        append(t, {0, 0x90, 0x80, 1});
        cases.push_back({"bad data", t});
    }
    {  // no END OF TRACK: every walk shows the message
        Bytes t;
        measure(t, 60);
        measure(t, 62);
        cases.push_back({"no end", t});
    }
    {  // a meta event longer than honoured: its warning comes with every walk
        Bytes t;
        measure(t, 60);
        append(t, {0, 0xFF, 0x01, 255});
        t.insert(t.end(), 255, 'x');
        measure(t, 62);
        append(t, {0, 0xFC});
        cases.push_back({"long meta event", t});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSong();
        for (int k : {0, 1}) std::fill(tracks.buffer[k], tracks.buffer[k] + tracks.size[k], uint8_t(0));
        setTrack(0, c.bytes);
        setTrack(1, c.bytes);
        setActiveTracks(0x0003);
        setTimebase(120);
        expectSameEverywhere();
    }
}

// The fields of an index entry, for a failure's message.
std::string describe(const WalkState& w) {
    char text[160];
    const EventRecord& e = w.event;
    std::snprintf(text, sizeof text,
                  "{%lld %d x%02X r%02X w%02X reset %d | delay %d len %d arg %d dl %d d %02X %02X st %02X last %02X "
                  "kind %02X ch %d flags %02X}",
                  static_cast<long long>(w.ticks), w.index, w.xferCount, w.restCount, w.written, w.statusReset,
                  e.delay, e.length, e.argument, e.dataLength, e.data1, e.data2, e.status, e.lastStatus, e.kind,
                  e.channel, e.flags);
    return text;
}

// The index an import records for each track it writes is the one the walk over the written track
// builds, entry by entry and byte by byte. Tracks it cannot record are walked; `recorded` counts the
// tracks whose index came from the import.
void expectImportIndexIsTheWalks(int& recorded) {
    for (int t = 0; t < 16; ++t) {
        bool fromImport = false;
        const std::vector<WalkState> imported = trackIndexEntries(t, &fromImport);
        trackIndexChanged(t);
        bool walked = true;
        const std::vector<WalkState> walk = trackIndexEntries(t, &walked);
        EXPECT_FALSE(walked);
        if (!fromImport) continue;
        ++recorded;
        ASSERT_EQ(imported.size(), walk.size()) << "track " << t;
        for (size_t k = 0; k < walk.size(); ++k) {
            const WalkState &a = imported[k], &b = walk[k];
            EXPECT_TRUE(a.ticks == b.ticks && a.index == b.index && a.xferCount == b.xferCount &&
                        a.restCount == b.restCount && a.written == b.written && a.statusReset == b.statusReset &&
                        std::memcmp(&a.event, &b.event, sizeof a.event) == 0)
                << "track " << t << " entry " << k << " at " << b.ticks << " ticks, index " << b.index << ": "
                << describe(a) << " against " << describe(b);
        }
    }
}

bool sameState(const WalkState& a, const WalkState& b) {
    return a.ticks == b.ticks && a.index == b.index && a.xferCount == b.xferCount && a.restCount == b.restCount &&
           a.written == b.written && a.statusReset == b.statusReset &&
           std::memcmp(&a.event, &b.event, sizeof a.event) == 0;
}

bool sameScan(const TrackScan& a, const TrackScan& b) {
    const TrackCursor &x = a.cursor, &y = b.cursor;
    return x.buffer == y.buffer && x.index == y.index && x.carry == y.carry && x.xferCount == y.xferCount &&
           x.restCount == y.restCount && x.source == y.source && x.limit == y.limit &&
           std::memcmp(&a.event, &b.event, sizeof a.event) == 0 && a.dataPosition == b.dataPosition &&
           a.lengthBytes == b.lengthBytes && a.lastByte == b.lastByte && a.statusReset == b.statusReset &&
           a.written == b.written && a.reported == b.reported;
}

// Builds each track's index by the pass over its bytes and by the walk: the same entries, byte by
// byte, and the same report of the walk for a load. The tracks the pass built are counted.
void expectPassIsTheWalk(int& passed) {
    for (int t = 0; t < 16; ++t) {
        LoadWalk byPass, byWalk;
        const bool fast = rebuildTrackIndex(t, true, &byPass);
        const std::vector<WalkState> pass = trackIndexEntries(t);
        EXPECT_FALSE(rebuildTrackIndex(t, false, &byWalk));
        const std::vector<WalkState> walk = trackIndexEntries(t);
        if (fast) ++passed;
        ASSERT_EQ(pass.size(), walk.size()) << "track " << t;
        for (size_t k = 0; k < walk.size(); ++k)
            EXPECT_TRUE(sameState(pass[k], walk[k])) << "track " << t << " entry " << k << ": " << describe(pass[k])
                                                     << " against " << describe(walk[k]);
        EXPECT_EQ(byPass.straight, byWalk.straight) << "track " << t;
        EXPECT_TRUE(sameScan(byPass.end, byWalk.end)) << "track " << t;
        ASSERT_EQ(byPass.metas.size(), byWalk.metas.size()) << "track " << t;
        for (size_t k = 0; k < byWalk.metas.size(); ++k) {
            const LoadWalk::Meta &a = byPass.metas[k], &b = byWalk.metas[k];
            EXPECT_TRUE(a.kind == b.kind && a.dataLength == b.dataLength && a.dataPosition == b.dataPosition)
                << "track " << t << " meta " << k;
        }
    }
}

TEST_F(PositionIndex, PassOverTheBytesBuildsTheWalksIndexOfEveryFile) {
    int passed = 0, native = 0;
    const std::vector<std::string> names = realMidiFiles();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        clearSong();
        if (loadPath(std::string(VRL_MIDI_DIR) + "/" + name) != SONG_OK) continue;
        expectPassIsTheWalk(passed);
        // The same song as a native file, loaded again.
        std::filesystem::remove(path("song.VR"));
        ASSERT_EQ(saveAs("song.VR", false), SONG_OK);
        clearSong();
        ASSERT_EQ(loadPath(path("song.VR")), SONG_OK);
        const int before = passed;
        expectPassIsTheWalk(passed);
        native += passed - before;
    }
    EXPECT_GT(native, 200) << "tracks of native files the pass built";
}

// A track of bytes at timebase 120 from several pieces, measures of 480 ticks in 4/4.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes t;
    for (const Bytes& p : parts) t.insert(t.end(), p.begin(), p.end());
    return t;
}

TEST_F(PositionIndex, PassOverTheBytesBuildsTheWalksIndexOfCraftedTracks) {
    const Bytes end = {0, 0xFC};
    const Bytes m1 = [] { Bytes t; measure(t, 60); return t; }();
    const Bytes m2 = [] { Bytes t; measure(t, 62); return t; }();
    const Bytes twoMeasures = joined({m1, m2});
    struct Case {
        const char* name;
        Bytes bytes;
        bool pass;  // the pass builds it (else the walk)
        uint8_t beats = 4;
        uint16_t timebase = 120;
    };
    const std::vector<Case> cases = {
        {"plain measures", joined({m1, m2, m1, end}), true},
        {"XFER loop", joined({twoMeasures, loop(CMD_XFER, int(twoMeasures.size()), 3), m1, end}), false},
        {"REST loop", joined({m1, loop(CMD_REST, 11, 2), end}), false},
        {"meta events at and across measure ends",
         joined({m1, {0, 0xFF, 0x01, 2, 'h', 'i'}, {0, 0x90, 60, 100, 200, 0x80, 60, 0},
                 {200, 0xFF, 0x06, 1, 'm', 80, 0xF9}, {0, 0xFF, 0x51, 3, 7, 0xA1, 0x20}, m2, end}),
         true},
        {"running status across a meta event",
         joined({{0, 0x90, 60, 100, 120, 0xFF, 0x01, 1, 'x', 100, 62, 90, 10, 64, 90}, {150, 0xF9},
                 {239, 0xFF, 0x05, 1, 'y', 100, 66, 90, 141, 0xF9, 0, 67, 1}, end}),
         true},
        {"running status of one data byte across a meta event",
         joined({{0, 0xC0, 5, 100, 6, 0, 0xFF, 0x01, 0, 200, 7, 180, 8, 0, 0xF9, 239, 9, 241 - 240, 0xF9}, end}), true},
        {"overflow runs across measure ends",
         joined({{0, 0x90, 60, 100}, {0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 10, 60, 0, 0xF8}, {0, 0xF9},
                 {0xF8, 0xF8, 0xF8, 0xF8, 0xF8}, {0, 0xFC}}),
         true},
        {"a short meter: one step over several measures",
         joined({{0, 0x90, 60, 100, 0xF8, 0xF8, 20, 60, 0, 0xF8, 239, 0xF8}, end}), true, 1, 24},
        {"3/4", joined({m1, m2, m1, m2, end}), true, 3},
        {"a note reaching a measure's end, then a message of one data byte",
         joined({{239, 0xF8, 239, 0xF8, 2, 0x90, 60, 100, 100, 0xC0, 5, 239, 0xF8, 239, 0xF8, 1, 0xD0, 9}, m1, end}),
         true},
        {"own track command inside a meta event",
         joined({m1, {100, 0xFF, 0x7F, 9, 0x00, 0x0A, 0x1B, 0xFF, CMD_ADJUST, 1, 2, 3, 0xF7}, {0, 0x91, 1, 2}, m2, end}),
         true},
        {"own meta event looked at past the used length", joined({m1, {0, 0xFF, 0x7F, 2, 0x00, 0x0A}, end}), true},
        {"track command between events", joined({m1, {0xFF, CMD_ADJUST, 1, 2, 3, 0xF7}, m2, end}), false},
        {"mark without timing", joined({m1, {0xF9}, m2, end}), false},
        {"running status without a status", joined({{10, 60, 100}, m1, end}), false},
        {"bad data byte", joined({m1, {0, 0x90, 0x80, 1}, m2, end}), false},
        {"System Exclusive in the track", joined({m1, {0, 0xF0, 2, 1, 0xF7}, end}), false},
        {"meta event longer than honoured", joined({m1, {0, 0xFF, 0x01, 255}, Bytes(255, 'x'), end}), false},
        {"END OF TRACK before the used length", joined({m1, end, m2, end}), true},
        {"no END OF TRACK", twoMeasures, false},
    };
    int passed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSong();
        std::fill(tracks.buffer[0], tracks.buffer[0] + tracks.size[0], uint8_t(0));
        setTimebase(c.timebase);
        setBeatsPerMeasure(c.beats);
        setTrack(0, c.bytes);
        const int before = passed;
        expectPassIsTheWalk(passed);
        EXPECT_EQ(passed - before - 15, c.pass ? 1 : 0) << "15 empty tracks and this one";
        setActiveTracks(0x0001);
        expectSameEverywhere();
    }
}

// Track commands at the very end of the buffer: nothing is read past it, the walk builds the index.
TEST_F(PositionIndex, TrackCommandAtTheEndOfTheBuffer) {
    const Bytes command = {0, 0xFF, 0x7F, 9, 0x00, 0x0A, 0x1B, 0xFF, CMD_TRK_INIT, 1, 2, 3};  // 12 of its 13 bytes
    for (int cut : {0, 1, 3}) {
        SCOPED_TRACE(cut);
        clearSong();
        Bytes t;
        measure(t, 60);
        const int32_t size = tracks.size[0];
        std::fill(tracks.buffer[0], tracks.buffer[0] + size, uint8_t(0xF8));  // overflows up to the command
        std::copy(t.begin(), t.end(), tracks.buffer[0]);
        std::copy(command.begin(), command.end() - cut, tracks.buffer[0] + size - int32_t(command.size()) + cut);
        song.usedLength[0] = size;
        trackChanged(0);
        int passed = 0;
        expectPassIsTheWalk(passed);
        EXPECT_EQ(passed, 15);
        setActiveTracks(0x0001);
        expectSameEverywhere();
    }
}

// A delta time as a variable-length number, appended.
void delta(Bytes& b, uint32_t d) {
    const Bytes v = varLen(d);
    b.insert(b.end(), v.begin(), v.end());
}

void event(Bytes& b, uint32_t d, std::initializer_list<int> bytes) {
    delta(b, d);
    append(b, bytes);
}

TEST_F(PositionIndex, ImportRecordsTheIndexTheWalkBuilds) {
    int recorded = 0;
    const std::vector<std::string> names = realMidiFiles();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        clearSong();
        if (loadPath(std::string(VRL_MIDI_DIR) + "/" + name) != SONG_OK) continue;
        expectImportIndexIsTheWalks(recorded);
    }
    EXPECT_GT(recorded, 20) << "tracks of real files whose index the import recorded";

    // Crafted chunks at 120 ticks a beat, measures of 480 in 4/4; each is loaded as two tracks
    // after a conductor chunk, which 3/4 and a tempo change may precede.
    struct Case {
        const char* name;
        Bytes events;
        bool ends = true;
        bool threeFour = false;
    };
    std::vector<Case> cases;
    {
        Bytes e;
        event(e, 0, {0x90, 60, 100});
        for (int k = 0; k < 24; ++k) event(e, uint32_t(100 + k * 7), {61 + k % 12, k % 2 ? 0 : 90});
        cases.push_back({"running status across measure ends", e});
    }
    {
        Bytes e;
        event(e, 0, {0xC0, 5});
        event(e, 480, {0xFF, 0x01, 3, 'o', 'n', 'e'});
        event(e, 0, {0x90, 60, 100});
        event(e, 480, {0xFF, 0x06, 1, 'm'});
        event(e, 0, {62, 100});  // running status after a meta event
        event(e, 480, {0xFF, 0x7F, 9, 0x00, 0x0A, 0x1B, 0xFF, CMD_ADJUST, 1, 2, 3, 0xF7});
        event(e, 0, {0xC0, 7});
        event(e, 0, {9});
        cases.push_back({"meta events and a track command at measure ends", e});
    }
    // Sequencer-specific meta events of other makers, some shorter than a track command's header.
    const std::pair<const char*, Bytes> makers[] = {
        {"sequencer-specific meta events", {0xFF, 0x7F, 10, 0x43, 0x7B, 0x0C, 1, 2, 3, 4, 5, 6, 7}},
        {"a short sequencer-specific meta event", {0xFF, 0x7F, 3, 0x43, 0x7B, 0x01}},
        {"one of two bytes", {0xFF, 0x7F, 2, 0x00, 0x0A}},
    };
    for (const auto& [name, meta] : makers) {
        Bytes e;
        event(e, 0, {0x90, 60, 100});
        delta(e, 480);
        e.insert(e.end(), meta.begin(), meta.end());
        event(e, 0, {61, 100});
        event(e, 470, {0xFF, 0x7F, 9, 0x00, 0x00, 0x41, 1, 2, 3, 4, 5, 6});
        event(e, 10, {62, 100});
        cases.push_back({name, e});
    }
    {
        Bytes e;
        event(e, 400, {0x90, 60, 100});
        event(e, 600, {0x80, 60, 0});
        event(e, 10, {0xB0, 7, 100});
        event(e, 1500, {0xE0, 0, 64});
        event(e, 1, {0xD0, 40});
        event(e, 479, {50});
        cases.push_back({"notes held across measures", e});
    }
    {
        Bytes e;
        event(e, 10, {0x90, 60, 100});
        event(e, 470, {0xF0, 4, 0x7E, 0x7F, 0x09, 0xF7});
        event(e, 0, {61, 100});
        event(e, 30, {0xF7, 2, 0x43, 0xF7});
        event(e, 450, {0x80, 60, 0});
        cases.push_back({"System Exclusive dropped between", e});
    }
    {
        Bytes e;
        event(e, 239, {0x90, 60, 100});
        event(e, 240, {60, 0});
        event(e, 241, {60, 1});
        event(e, 2000, {60, 0});
        event(e, 100000, {0x80, 60, 0});
        event(e, 480 * 3, {0x90, 62, 1});
        cases.push_back({"timing overflows", e});
    }
    {
        Bytes e;
        event(e, 0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
        event(e, 300, {0x90, 60, 100});
        event(e, 300, {0xFF, 0x51, 3, 0x05, 0x00, 0x00});
        event(e, 300, {0xFF, 0x58, 4, 3, 2, 24, 8});
        event(e, 300, {0x80, 60, 0});
        event(e, 900, {0x90, 61, 100});
        cases.push_back({"tempo and meter changes inside", e});
    }
    {
        Bytes e;
        event(e, 100, {0x90, 60, 100});
        event(e, 700, {0x80, 60, 0});
        cases.push_back({"3/4 from the conductor", e, true, true});
    }
    {
        Bytes e;
        event(e, 100, {0x90, 60, 100});
        event(e, 900, {60, 0});
        cases.push_back({"no end of track", e, false});
    }
    int crafted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes conductor;
        if (c.threeFour) event(conductor, 0, {0xFF, 0x58, 4, 3, 2, 24, 8});
        event(conductor, 0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
        event(conductor, 0, {0xFF, 0x2F, 0});
        Bytes chunk = c.events;
        if (c.ends) event(chunk, 7, {0xFF, 0x2F, 0});
        clearSong();
        ASSERT_EQ(loadBytes(smf(1, 120, {conductor, chunk, chunk})), SONG_OK);
        const int before = recorded;
        expectImportIndexIsTheWalks(recorded);
        crafted += recorded - before;
    }
    EXPECT_GE(crafted, 12) << "crafted tracks whose index the import recorded";
}

// Every change goes through trackChanged; a change of length it missed still gives the walk's result.
TEST_F(PositionIndex, FollowsChangesOfTheTrack) {
    Bytes t;
    for (int m = 0; m < 8; ++m) measure(t, uint8_t(60 + m));
    append(t, {0, 0xFC});
    setTrack(0, t);
    setActiveTracks(0x0001);
    EXPECT_EQ(expectSameEverywhere(), 8);

    // The same length, shorter measures: 8 x 360 ticks make 6 measures of 480.
    Bytes shorter = t;
    for (size_t i = 9; i < shorter.size(); i += 11) shorter[i] = 1;
    setTrack(0, shorter);
    EXPECT_EQ(expectSameEverywhere(), 6);

    t.resize(4 * 11);
    append(t, {0, 0xFC});
    setTrack(0, t);
    EXPECT_EQ(expectSameEverywhere(), 4);

    // Written behind the index's back: twelve measures, a new length.
    for (int m = 0; m < 8; ++m) measure(t, uint8_t(70 + m));
    t.erase(t.begin() + 44, t.begin() + 46);
    append(t, {0, 0xFC});
    std::copy(t.begin(), t.end(), tracks.buffer[0]);
    song.usedLength[0] = int32_t(t.size());
    EXPECT_EQ(expectSameEverywhere(), 12);
}

}  // namespace
}  // namespace vrl::test

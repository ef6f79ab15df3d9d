// Playback through the simulated interface, checked on the bytes sent and their times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "devlink/engine_sink.h"
#include "sequencer/track_names.h"
#include "tests/sequencer/engine_test_support.h"

namespace vrl::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Plays short hand-written tracks through the simulated link and compares the bytes that reach the
// send observer, and their times, with what the events ask for. A test sets tempo, flags and
// tracks first, then starts the play and reads the results once the transport is idle. The
// observer fills one shared record, which messages() splits at status bytes and channelMessages()
// reduces to the channel events. Tests that measure times switch to the virtual clock before the
// play starts. In track data a channel event begins with its delay in ticks, and 0, 0xFC closes
// the track.
class PlaybackTest : public EngineTest {};

TEST_F(PlaybackTest, SameTickGoesLowestTrackFirstThenGapsFollowTheDelays) {
    fastTempo();  // 2 ms per tick
    setActiveTracks(0x0003);
    setTrack(0, {0, 0x90, 60, 100, 50, 0x80, 60, 0, 0, 0xFC});
    // Fifty ticks are 100 ms and a hundred are 200 ms; both delays run from tick 0, not one after
    // the other.
    setTrack(1, {0, 0x91, 64, 90, 100, 0x81, 64, 0, 0, 0xFC});
    useVirtualTime();
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(m[1].bytes, (Bytes{0x91, 64, 90}));
    EXPECT_EQ(m[2].bytes, (Bytes{0x80, 60, 0}));
    EXPECT_EQ(m[3].bytes, (Bytes{0x81, 64, 0}));
    EXPECT_NEAR(msBetween(m[0], m[2]), 100.0, 0.01);
    EXPECT_NEAR(msBetween(m[0], m[3]), 200.0, 0.01);
    EXPECT_EQ(transport.transportMode, MODE_IDLE);
    EXPECT_FALSE(play.stopRequest);
}

TEST_F(PlaybackTest, NullTimeIsWaitedWithTheNextEventAndNotSent) {
    fastTempo();
    setActiveTracks(0x0001);
    // 0xF8 adds 240 ticks without an event, and the note off's own 16 make 256, or 512 ms at 2 ms
    // a tick.
    setTrack(0, {0, 0x90, 60, 100, 0xF8, 16, 0x80, 60, 0, 0, 0xFC});
    useVirtualTime();
    ASSERT_TRUE(playToEnd());
    auto all = messages();
    for (const SentMessage& s : all) EXPECT_NE(s.bytes[0], 0xF8) << "NULL TIME went out";
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_NEAR(msBetween(m[0], m[1]), 256 * 2.0, 0.01);
}

TEST_F(PlaybackTest, EveryWaitEndsAtTheEventsIdealTimeSoTruncationDoesNotDrift) {
    // Tempo 120 at timebase 96 is 5.2083 ms per tick: truncated relative waits lose 0.21 ms a tick.
    // The play runs in virtual time, so that the machine's load cannot make any send late.
    fastTempo(120, 96);
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    Bytes t;
    for (int i = 0; i < 120; ++i) t.insert(t.end(), {1, 0x90, 60, uint8_t(i == 0 ? 1 : 64)});
    t.insert(t.end(), {0, 0xFC});
    setTrack(0, t);
    useVirtualTime();
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 120u);
    const double msPerTick = 500.0 / 96.0;
    double worst = 0;
    for (size_t i = 1; i < m.size(); ++i) {
        // Times are measured from the first note, not from the one before, so a small loss per
        // tick would add up over the 119 ticks and show.
        double error = msBetween(m[0], m[i]) - double(i) * msPerTick;
        if (std::abs(error) > std::abs(worst)) worst = error;
    }
    // Relative truncated waits would be 25 ms early by the last event.
    EXPECT_LT(std::abs(worst), 0.01) << "worst error " << worst << " ms";
}

TEST_F(PlaybackTest, ClockMessagesFallEveryHalfBeatInsideALongGap) {
    fastTempo();
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    setTrack(0, {200, 0x90, 60, 100, 0, 0xFC});
    // The clocks are counted in the trace, not in the sent bytes, so the trace has to be open with
    // the clock flag set before the play starts.
    devlink.traceOpen = true;
    devlink.traceFlags = TRACE_CLOCK;
    ASSERT_TRUE(playToEnd());
    int clocks = 0;
    takeTraceLines([](const char* line, void* n) {
        if (std::string(line + 1) == "Clock") ++*static_cast<int*>(n);
    }, &clocks);
    // One at the start, then at ticks 60, 120 and 180 before the event at 200.
    EXPECT_EQ(clocks, 4);
}

struct NoteCase {
    const char* name;
    int8_t transpose;
    int8_t velocityAdjust;
    bool leveling;
    uint8_t key, velocity;
    uint8_t sentKey, sentVelocity;
};

class NoteAdjustTest : public PlaybackTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteAdjustTest, EnabledTrackAdjustments) {
    const NoteCase& c = GetParam();
    fastTempo();
    setActiveTracks(0x0001);
    // Playing takes the active mask; the tests that expect transpose, velocity or quantize changes
    // enable the track as well.
    setEnabledTracks(0x0001);
    setTranspose(c.transpose);
    setVelocityAdjust(c.velocityAdjust);
    if (c.leveling) changeSongFlags(SONG_VELOCITY_LEVELING, true);
    setTrack(0, {0, 0x90, c.key, c.velocity, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x90, c.sentKey, c.sentVelocity}));
}

// A transposed key outside 0 to 127 is sent as stored: 120 + 12 would be 132, so 120 stays.
// Velocity is capped instead, 110 + 30 giving 127. Leveling comes before the adjustment: 110
// becomes 64, then 54. Velocity 0 is a note off, and raising it would sound a note.
INSTANTIATE_TEST_SUITE_P(Cases, NoteAdjustTest,
                         ::testing::Values(NoteCase{"transposed", 12, 0, false, 60, 100, 72, 100},
                                           NoteCase{"transposeOutOfRange", 12, 0, false, 120, 100, 120, 100},
                                           NoteCase{"transposeBelowZero", -12, 0, false, 5, 100, 5, 100},
                                           NoteCase{"velocityCapped", 0, 30, false, 60, 110, 60, 127},
                                           NoteCase{"levelingThenAdjust", 0, -10, true, 60, 110, 60, 54},
                                           NoteCase{"velocityZeroUntouched", 0, 30, true, 60, 0, 60, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PlaybackTest, SoloSilencesNoteOnsOfOtherTracksOnly) {
    fastTempo();
    setActiveTracks(0x0003);
    setSoloMask(0x0002);
    // Both events of track 0 go out: the note on at velocity 0, which sounds nothing, and the
    // controller unchanged.
    setTrack(0, {0, 0x90, 60, 100, 0, 0xB0, 7, 99, 0, 0xFC});
    setTrack(1, {0, 0x91, 62, 100, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    setSoloMask(0);
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x90, 60, 0}));
    EXPECT_EQ(m[1].bytes, (Bytes{0xB0, 7, 99}));
    EXPECT_EQ(m[2].bytes, (Bytes{0x91, 62, 100}));
}

TEST_F(PlaybackTest, ProgramChangeFilterDropsWithAndWithoutRunningStatus) {
    fastTempo();
    setActiveTracks(0x0001);
    setFilter(3);
    // The 6 is a second program change in running status. It has to be dropped too, and the
    // decoder must still find the note on behind it.
    setTrack(0, {0, 0xC0, 5, 0, 6, 0, 0x90, 60, 1, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x90, 60, 1}));
}

TEST_F(PlaybackTest, ChannelMapSendsOnTheMappedChannelAndMasksWildValues) {
    fastTempo();
    setActiveTracks(0x0003);
    setChannelMap(0, 3);
    // Map values count from 1: 3 gives channel nibble 2, hence 0x92. For 17 the nibble would be
    // 16, and 0x80 with that bit set is 0x90; cutting it to four bits leaves 0x80.
    setChannelMap(1, 17);  // from a damaged channel prefix: must not turn a note off into a note on
    setTrack(0, {0, 0x90, 60, 100, 0, 0xFC});
    setTrack(1, {1, 0x80, 60, 0, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x92, 60, 100}));
    EXPECT_EQ(m[1].bytes[0], 0x80);
}

TEST_F(PlaybackTest, StatusIsSentAgainWhenAnotherTrackSpokeBetween) {
    fastTempo();
    setActiveTracks(0x0003);
    // The second note is stored in running status at tick 10, but track 1 sent 0x91 at tick 5.
    // Without a fresh 0x90 the receiver would take key 62 for channel 2.
    setTrack(0, {0, 0x90, 60, 100, 10, 62, 100, 0, 0xFC});
    setTrack(1, {5, 0x91, 64, 100, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2].bytes, (Bytes{0x90, 62, 100}));
}

TEST_F(PlaybackTest, TimingErrorStopsPlayWithItsMessage) {
    fastTempo();
    setActiveTracks(0x0001);
    setTrack(0, {100, 0x90, 60, 100, 0, 0xF9, 10, 0x80, 60, 0, 0, 0xFC});
    startPlay();
    ASSERT_TRUE(waitIdle());
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].kind, 'E');
    EXPECT_EQ(b[0].text, "Timing Error: T1 measure 0 totals 100, should be 480");
    EXPECT_TRUE(play.stopRequest);  // paused: Pause continues
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(countNotes(UM_BUTTON_STATE, MParam(BUTTON_PLAY)), 3u);  // down, up by the error, up at the end
}

TEST_F(PlaybackTest, UndecodableEventStopsWithTheEventDataError) {
    fastTempo();
    setActiveTracks(0x0001);
    // Counted from 0, index 7 is 0x85, a status value where the second note's velocity belongs.
    // The first note is already out by then.
    setTrack(0, {0, 0x90, 60, 100, 5, 0x90, 60, 0x85, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "Event Data Error (T1) at Index 7 \nError code=20");
    EXPECT_EQ(channelMessages().size(), 1u);
}

// A SysEx dump kept in the song is not played (the SysEx dialog sends it): the other tracks play,
// from the start and from a later measure, with no box and none of the dump's bytes.
TEST_F(PlaybackTest, PlaySkipsSysExDumpTracks) {
    fastTempo();
    setActiveTracks(0x0041);
    Bytes notes;
    for (int m = 0; m < 3; ++m) notes.insert(notes.end(), {0, 0x90, uint8_t(60 + m), 100, 0xF8, 0, 0x80, uint8_t(60 + m), 0, 0xF8, 0, 0xF9});
    notes.insert(notes.end(), {0, 0xFC});
    setTrack(0, notes);
    setTrack(6, {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7, 0xF0, 0x43, 0x00, 0xF7, 0x00, 0xFC});
    useVirtualTime();
    for (uint16_t start : {1, 3}) {
        SCOPED_TRACE(start);
        {
            std::lock_guard<std::mutex> lock(sent.mutex);
            sent.buffers.clear();
        }
        play.startMeasure = start;
        play.startChanged = true;
        ASSERT_TRUE(playToEnd());
        for (const auto& b : boxes()) ADD_FAILURE() << b.text;
        for (const SentMessage& m : messages()) EXPECT_NE(m.bytes[0], 0xF0) << "a dump byte went out";
        const auto m = channelMessages();
        ASSERT_EQ(m.size(), size_t(2 * (4 - start)));
        EXPECT_EQ(m[0].bytes, (Bytes{0x90, uint8_t(59 + start), 100}));
        EXPECT_EQ(song.activeTracks, 0x0041) << "the dump track stays active";
    }
}

TEST_F(PlaybackTest, XferWithRepeatTwoPlaysItsSegmentThreeTimes) {
    fastTempo();
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    // 0: note; 4: old-style XFER back to 0 (W = 4 + 6 - 6 - 0... target = index past it - 6 - W).
    Bytes t = {0, 0x90, 60, 100, 10, 0x80, 60, 0};
    t.insert(t.end(), {0xFF, 0xF1, 8, 0, 2, 0xF7});  // past it: 14; target 14 - 6 - 8 = 0
    t.insert(t.end(), {0, 0x90, 70, 100, 0, 0xFC});
    setTrack(0, t);
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    // Repeat 2 means two jumps back after the first pass: three passes of two messages are 6, and
    // the closing note makes 7.
    ASSERT_EQ(m.size(), 7u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m[2 * i].bytes[1], 60);
        EXPECT_EQ(m[2 * i + 1].bytes[0], 0x80);
    }
    EXPECT_EQ(m[6].bytes[1], 70);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PlaybackTest, XferOutsideTheTrackStopsWithCode255) {
    fastTempo();
    setActiveTracks(0x0001);
    // The distance is stored low byte first, 0x1000 or 4096. Its target 6 - 6 - 4096 lies before
    // the start of the track, so the play must stop and not jump.
    setTrack(0, {0xFF, 0xF1, 0x00, 0x10, 2, 0xF7, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].text.find("Error code=255"), std::string::npos);
}

TEST_F(PlaybackTest, AdjustCommandsChangeTransposeAndVelocity) {
    fastTempo();
    setActiveTracks(0x0001);
    setEnabledTracks(0x0001);
    // 0x40 carries the transpose and 0x20 the velocity change. 0xF6 is read as a signed byte, -10,
    // so key 60 and velocity 100 go out as 65 and 90, and both values stay in the song.
    setTrack(0, {0xFF, 0xF3, 0x40, 0, 5, 0, 0xFF, 0xF3, 0x20, 0, 0xF6, 0, 0, 0x90, 60, 100, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x90, 65, 90}));
    EXPECT_EQ(song.transpose, 5);
    EXPECT_EQ(song.velocityAdjust, -10);
}

TEST_F(PlaybackTest, TrackInitStartsAnotherTrackAtItsIndex) {
    fastTempo();
    setActiveTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    // Track 1 is not active; track 0 starts it at index 4 (skipping its first note).
    setTrack(0, {0xFF, 0xF2, 4, 0, 0x02, 0x00, 10, 0x90, 60, 100, 0, 0xFC});
    // Index 4 is the second event here, behind the 4 bytes of the first. Track 0's command names
    // this track by the mask 0x0002 and starts it at tick 0, ahead of its own note at tick 10.
    setTrack(1, {0, 0x91, 50, 100, 0, 0x91, 51, 100, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x91, 51, 100}));
    EXPECT_EQ(m[1].bytes, (Bytes{0x90, 60, 100}));
}

TEST_F(PlaybackTest, QuantizedDelayOf240IsCarriedWholeAndStillSent) {
    fastTempo(250, 240);  // 1 ms per tick; 1/4 grid = 240
    setActiveTracks(0x0001);
    setEnabledTracks(0x0001);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    play.softClock = true;
    // The grid is 240 ticks; 200 is past its half of 120 and rounds up to 240. That is as long as
    // a whole null time, and the event must still go out.
    setQuantize(1);
    setTrack(0, {0, 0x90, 60, 100, 200, 0x80, 60, 0, 0, 0xFC});
    useVirtualTime();
    startPlay();
    ASSERT_TRUE(waitIdle());
    setQuantize(0);
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_NEAR(msBetween(m[0], m[1]), 240.0, 0.01);
}

struct QuantizeCase {
    int32_t d, grid, half, expected;
};

TEST(Quantize, RoundsToTheGridAsTheListDefines) {
    // Past the middle of a grid step a delay rounds up: 181 on grid 120 gives 240, since 180 is
    // the middle. The middle itself can go either way: 15 on grid 30 gives 30, and so does 45. A
    // grid of 0 leaves the delay alone.
    const QuantizeCase cases[] = {
        {0, 30, 15, 0},   {14, 30, 15, 0},   {15, 30, 15, 30},   {30, 30, 15, 30},  {44, 30, 15, 30},
        {45, 30, 15, 30}, {46, 30, 15, 60},  {181, 120, 60, 240}, {239, 144, 72, 288}, {59, 0, 0, 59},
    };
    for (const QuantizeCase& c : cases)
        EXPECT_EQ(quantizeDelay(c.d, c.grid, c.half), c.expected) << c.d << " grid " << c.grid;
}

// A pause that lands after an event was played and before the next one is decoded: Continue goes
// on with the next event. Here the event is a transpose that adds: run twice, it would add twice.
TEST_F(PlaybackTest, APauseRightAfterAnEventContinuesWithTheNextOne) {
    struct PauseAt {
        SendRecord* sent;
        bool done = false;
    } at{&sent};
    // Before a track command its instant's note goes out: the pause comes right then.
    setSendObserver([](const uint8_t* bytes, uint32_t count, void* context) {
        auto* p = static_cast<PauseAt*>(context);
        // This observer has taken the place of the fixture's, so it must fill the record itself
        // for channelMessages() to work.
        recordSend(bytes, count, p->sent);
        if (!p->done && count == 3 && bytes[0] == 0x90 && bytes[1] == 60) {
            p->done = true;
            play.stopRequest = true;
        }
    }, &at);
    fastTempo();
    setActiveTracks(0x0001);
    setEnabledTracks(0x0001);
    setTranspose(0);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    // A meta event of 9 bytes wraps the transpose command, whose value is 2. Run once it turns key
    // 62 into 64; run again after Continue it would give 66.
    setTrack(0, {2, 0x90, 60, 100, 0, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40, 0x00, 2, 0x00,
                 2, 0x90, 62, 100, 0, 0xFC});
    startPlay();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(at.done);
    ASSERT_TRUE(play.stopRequest) << "paused";
    togglePause();  // Continue
    ASSERT_TRUE(waitIdle());
    std::vector<int> keys;
    for (const SentMessage& m : channelMessages())
        if (m.bytes[0] == 0x90) keys.push_back(m.bytes[1]);
    EXPECT_EQ(keys, (std::vector<int>{60, 64})) << "the transpose of +2 ran once";
    for (const ScriptedBox& b : boxes()) ADD_FAILURE() << b.text;
    setTranspose(0);
}

// A lost interface says what it stopped: a paused or idle transport had nothing to stop.
TEST_F(PlaybackTest, ALostInterfaceSaysWhatItStopped) {
    fastTempo();
    setActiveTracks(0x0001);
    // Four null times are 960 ticks, nearly 2 s at 2 ms a tick, so the play is still under way
    // when the link is reported lost.
    setTrack(0, {0, 0x90, 60, 100, 0xF8, 0xF8, 0xF8, 0xF8, 0, 0x80, 60, 0, 0, 0xFC});
    EXPECT_STREQ(stopForLostLink(), LINK_LOST_IDLE_TEXT) << "idle";
    startPlay();
    EXPECT_STREQ(stopForLostLink(), LINK_LOST_TEXT) << "playing";
    ASSERT_TRUE(waitIdle());
    startPlay();
    togglePause();
    EXPECT_STREQ(stopForLostLink(), LINK_LOST_IDLE_TEXT) << "paused";
    ASSERT_TRUE(waitIdle());
}

TEST_F(PlaybackTest, NotesOffSendsAllNotesOffAndReleasesEverySustain) {
    notesOff();
    auto m = messages();
    // The 32 are two rounds over sixteen channels, all-notes-off and then sustain off.
    // channelMessages() would leave the first round out.
    ASSERT_EQ(m.size(), 32u);
    EXPECT_EQ(m[0].bytes, (Bytes{0xB0, 0x7B, 0x00}));
    EXPECT_EQ(m[15].bytes, (Bytes{0xBF, 0x7B, 0x00}));
    EXPECT_EQ(m[16].bytes, (Bytes{0xB0, 64, 0}));
    EXPECT_EQ(m[31].bytes, (Bytes{0xBF, 64, 0}));
}

TEST_F(PlaybackTest, SustainHeldAtTheEndIsReleasedByTheFinalAcknowledgement) {
    fastTempo();
    setActiveTracks(0x0001);
    setTrack(0, {0, 0xB3, 64, 127, 0, 0xFC});
    ASSERT_TRUE(playToEnd());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].bytes, (Bytes{0xB3, 64, 0}));
    EXPECT_EQ(play.sustainMask, 0u);
}

// Name meta events during play: the window thread reads and draws the names meanwhile, and after
// the redraw the track shows (and saves) the last name it met; every name seen is a whole one.
TEST_F(PlaybackTest, NamesThatPlayGivesReachTheWindowThreadWhole) {
    fastTempo();
    setActiveTracks(0x0003);
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    // The lengths cover both sides of the 16-character field: Bass is padded with spaces, and the
    // twenty Cs are cut to 16.
    const char* names[2][2] = {{"AAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBB"}, {"Bass", "CCCCCCCCCCCCCCCCCCCC"}};
    auto meta = [](Bytes& t, const char* name) {
        const uint8_t n = uint8_t(std::strlen(name));
        t.insert(t.end(), {1, 0xFF, 0x03, n});
        t.insert(t.end(), name, name + n);
    };
    for (int t = 0; t < 2; ++t) {
        Bytes bytes;
        for (int i = 0; i < 150; ++i) meta(bytes, names[t][i % 2]);
        meta(bytes, names[t][1]);
        bytes.insert(bytes.end(), {0, 0xFC});
        setTrack(t, bytes);
    }
    // Accepts a name padded or cut to 16 characters, or the blanks from before the first one; a
    // mix of two names fits neither and counts as torn.
    auto whole = [&](int t, const std::string& shown) {
        for (const char* n : names[t]) {
            std::string padded = std::string(n).substr(0, 16);
            padded.resize(16, ' ');
            if (shown == padded) return true;
        }
        return shown == std::string(16, ' ');
    };
    startPlay();
    size_t torn = 0;
    // As the main window: take the played names, then draw them (the posted redraws wait).
    while (playThreadRunning() || transport.transportMode != MODE_IDLE) {
        takePlayedNames();
        for (int t = 0; t < 2; ++t)
            if (!whole(t, std::string(song.trackName[t], 16))) ++torn;
    }
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(torn, 0u);
    EXPECT_GT(countNotes(UM_REDRAW, REDRAW_NAMES), 0u);
    SongHeader saved;
    readSongHeader(saved);  // the save takes what the last redraw has not yet taken
    EXPECT_EQ(std::string(saved.trackName[0], 16), "BBBBBBBBBBBBBBBB");
    EXPECT_EQ(std::string(saved.trackName[1], 16), "CCCCCCCCCCCCCCCC");
    // Seventeen characters are compared to include the terminator: a cut name must not run over
    // it.
    EXPECT_EQ(std::string(song.trackName[1], 17), std::string("CCCCCCCCCCCCCCCC") + '\0');
    // A song cleared before the redraw came keeps its cleared names.
    ASSERT_TRUE(playToEnd());
    // The second play has left names that were not taken yet. Clearing the song must drop them, or
    // takePlayedNames() would put them back.
    clearSong();
    takePlayedNames();
    EXPECT_EQ(std::string(song.trackName[0], 16), std::string(16, ' '));
}

}  // namespace
}  // namespace vrl::test

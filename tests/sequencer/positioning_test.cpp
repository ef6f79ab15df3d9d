// Song positioning and the measure count, and the dispatcher's beat and measure counting.
#include <gtest/gtest.h>

#include "devlink/engine_sink.h"
#include "resources/resource_ids.h"
#include "tests/sequencer/engine_test_support.h"

namespace vrl::test {
namespace {

using Bytes = std::vector<uint8_t>;

class PositioningTest : public EngineTest {
protected:
    // One 4/4 measure at timebase 120 (480 ticks, 12 bytes): note, note off, NO-OP, END MEASURE.
    static void measure(Bytes& t, uint8_t key) {
        t.insert(t.end(), {0, 0x90, key, 100, 239, 0x80, key, 0, 239, 0xF8, 2, 0xF9});
    }
    Bytes measures(int n) {
        Bytes t;
        for (int i = 0; i < n; ++i) measure(t, uint8_t(60 + i));
        t.insert(t.end(), {0, 0xFC});
        return t;
    }
};

TEST_F(PositioningTest, MeasureThreeIsTick960OnBeatZero) {
    setActiveTracks(0x0001);
    setTrack(0, measures(5));
    play.playMask = song.activeTracks;
    positionSong(2 * 4 * 4);
    EXPECT_EQ(transport.currentMeasure, 3);
    EXPECT_EQ(transport.beat, 0);
    // The END MEASURE closing measure 2 was consumed; the next event is measure 3's note.
    EXPECT_EQ(located.index[0], 2 * 12);
    EXPECT_EQ(located.carry[0], 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PositioningTest, LoopIsWalkedIntoTheRepetitionThatHoldsTheTarget) {
    setActiveTracks(0x0001);
    // One measure (480 ticks) then XFER back to 0 with repeat 3; target 1200 ticks = 40 sixteenths.
    Bytes t;
    measure(t, 60);
    t.insert(t.end(), {0xFF, 0xF1, 12, 0, 3, 0xF7, 0, 0xFC});  // past it 18; 18 - 6 - 12 = 0
    setTrack(0, t);
    play.playMask = 1;
    positionSong(40);
    // Passes at 0 and 480 counted, the one at 960 walked into: two more jumps are due, counter 1.
    EXPECT_EQ(cursor[0].xferCount, 1);
    EXPECT_EQ(located.xferCount[0], 1);
    EXPECT_EQ(transport.currentMeasure, 3);
    EXPECT_EQ(transport.beat, 2);
    EXPECT_EQ(located.index[0], 10);           // past the NO-OP at 960 + 478
    EXPECT_EQ(located.carry[0], 1438 - 1200);  // the NO-OP's end lies 238 ticks past the target
}

TEST_F(PositioningTest, BeyondTheEndWarnsAndLeavesTracksAtTheirEnd) {
    setActiveTracks(0x0003);
    setTrack(0, measures(1));
    setTrack(1, measures(2));
    play.playMask = 0x0003;
    positionSong(10 * 16);
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].kind, 'W');
    EXPECT_EQ(b[0].text, "Song Positioning beyond end of track(s)");
    EXPECT_EQ(play.playMask, 0);
    EXPECT_EQ(located.index[0], 12);
    EXPECT_EQ(located.index[1], 24);
}

TEST_F(PositioningTest, CountingGivesEachTracksMeasuresAndTheLongest) {
    setActiveTracks(0x0003);
    setTrack(0, measures(10));
    setTrack(1, measures(12));
    positionSong(-1);
    EXPECT_EQ(cursor[0].measures, 10);
    EXPECT_EQ(cursor[1].measures, 12);
    EXPECT_EQ(transport.songMeasures, 12);
    positionSong(0);
    EXPECT_EQ(cursor[1].measures, 0);
    EXPECT_EQ(transport.songMeasures, 1);
}

TEST_F(PositioningTest, CountingTerminatesOnATrackWithoutAnEnd) {
    setActiveTracks(0x0001);
    Bytes t(tracks.size[0], 0x00);  // nothing but zero delays with note data: no END OF TRACK
    for (size_t i = 0; i + 3 < t.size(); i += 4) {
        t[i] = 0;
        t[i + 1] = 0x90;
        t[i + 2] = 60;
        t[i + 3] = 1;
    }
    setTrack(0, t);
    positionSong(-1);
    EXPECT_EQ(cursor[0].measures, 0);
}

TEST_F(PositioningTest, PositionedPlaySkipsTheTimingCheckOfItsFirstMeasureAndAddsTheCarry) {
    fastTempo();
    setActiveTracks(0x0001);
    // Measure 2 is short on purpose: a positioned start there does not check it.
    Bytes t;
    measure(t, 50);
    t.insert(t.end(), {0, 0x90, 60, 100, 100, 0x80, 60, 0, 0, 0xF9});
    measure(t, 61);
    t.insert(t.end(), {0, 0xFC});
    setTrack(0, t);
    play.startMeasure = 2;
    play.startChanged = true;
    ASSERT_TRUE(playToEnd());
    play.startMeasure = 1;
    play.positioned = false;
    EXPECT_TRUE(boxes().empty());
    auto m = channelMessages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].bytes[1], 60);
    EXPECT_EQ(m[2].bytes[1], 61);
}

class DispatcherTest : public EngineTest {};

TEST_F(DispatcherTest, EightClocksMakeOneMeasureInFourFour) {
    transport.transportMode = MODE_PLAY;
    transport.currentMeasure = 1;
    transport.beat = 0;
    transport.beatPhase = false;
    for (int i = 0; i < 6; ++i) dispatchMessage(0xFD, 1);
    EXPECT_EQ(transport.currentMeasure, 1);
    EXPECT_EQ(transport.beat, 3);
    dispatchMessage(0xFD, 1);  // the fourth beat ends the measure
    EXPECT_EQ(transport.currentMeasure, 2);
    EXPECT_EQ(transport.beat, 0);
    dispatchMessage(0xFD, 1);  // its off-beat half counts nothing
    EXPECT_EQ(transport.beat, 0);
    EXPECT_EQ(countNotes(UM_REDRAW, REDRAW_MEASURE), 1u);
    transport.transportMode = MODE_IDLE;
}

TEST_F(DispatcherTest, EndMeasurePausesOrLoopsOnTheBeat) {
    const struct {
        const char* name;
        bool loop;
        int mode;            // 1: the play thread's clock; 0: the interface's
        uint16_t start;      // start measure
        size_t pauses, plays;
        bool inPlay;         // the play thread restarts the loop itself
    } cases[] = {
        {"no looping", false, 1, 1, 1, 0, false},
        {"looping on the play thread's clock", true, 1, 2, 0, 0, true},
        {"looping on the interface's clock", true, 0, 2, 1, 1, false},
        {"looping from the end measure itself", true, 1, 3, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        play.loopRequest = false;
        play.startMeasure = c.start;
        transport.transportMode = MODE_PLAY;
        transport.endMeasure = 3;
        transport.currentMeasure = 3;
        transport.beat = 0;
        transport.beatPhase = false;
        if (c.loop) settings.options.fetch_or(OPTION_LOOP);
        dispatchMessage(0xFD, c.mode);
        settings.options.fetch_and(uint8_t(~OPTION_LOOP));
        transport.endMeasure = 9999;
        transport.transportMode = MODE_IDLE;
        EXPECT_EQ(countNotes(WM_COMMAND, BTN_PAUSE), c.pauses);
        EXPECT_EQ(countNotes(WM_COMMAND, BTN_PLAY), c.plays);
        EXPECT_EQ(play.loopRequest.load(), c.inPlay);
        if (c.inPlay) {
            EXPECT_EQ(transport.currentMeasure, 2) << "the beat counts as the start measure's first";
        }
    }
    play.loopRequest = false;
    play.startMeasure = 1;
}

TEST_F(DispatcherTest, AllEndShowsTheMeasureReachedMinusOne) {
    transport.transportMode = MODE_PLAY;
    transport.currentMeasure = 5;
    dispatchMessage(0xFC, 1);
    EXPECT_EQ(transport.currentMeasure, 4);
    transport.transportMode = MODE_IDLE;
}

TEST_F(DispatcherTest, UnexpectedInputIsReportedAndChangesNothing) {
    dispatchMessage(0xF5, 1);
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "MAIN- Unexpected input: $F5\n");
    EXPECT_EQ(transport.transportMode, MODE_IDLE);
}

TEST_F(DispatcherTest, BusyRefusesWhilePlaying) {
    transport.transportMode = MODE_PLAY;
    play.stopRequest = false;
    EXPECT_EQ(isBusy(), 8);
    play.stopRequest = true;
    EXPECT_EQ(isBusy(), 0);
    transport.transportMode = MODE_IDLE;
    play.stopRequest = false;
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Sorry, I can't do this right now...");
}

}  // namespace
}  // namespace vrl::test

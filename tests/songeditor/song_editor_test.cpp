// The Song Editor on the headless backend: markers as drawn, the block, its commands, scrolling, the
// window's place, and a block played through the simulated interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <string>
#include <utility>

#include "devlink/engine_sink.h"
#include "resources/resource_ids.h"
#include "sequencer/recording.h"
#include "songeditor/measure_summary.h"
#include "songfiles/song_file.h"
#include "tests/songeditor/song_editor_fixture.h"
#include "ui/draw.h"
#include "ui/msgbox.h"
#include "ui/timers.h"

namespace vrl::test {
namespace {

using M = Marker;

// One track as raw bytes and the markers its row must show, left to right. The list ends with the
// star that stands for the track's end, so it is longer than the number of measures.
struct MarkerCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<Marker> expected;
};

// With ten bytes for each note measure and two each for the empty measure and the end mark, the
// track is 34 bytes long and draws five markers. Many tests below rely on that shape.
std::vector<uint8_t> threeSolidOneEmpty() {
    std::vector<uint8_t> b;
    for (int m = 0; m < 3; ++m) noteMeasure(b, 0, uint8_t(60 + m));
    emptyMeasure(b);
    endTrack(b);
    return b;
}

// In the second case the middle measure is solid although it holds no event, because the note is
// still sounding there. In the third, the first measure alone gives two markers, the circle and
// the square, so the list counts symbols and not cells.
std::vector<MarkerCase> markerCases() {
    return {
        {"three measures of notes, one empty", threeSolidOneEmpty(),
         {M::SolidSquare, M::SolidSquare, M::SolidSquare, M::Square, M::EightPointStar}},
        // Note on in the first measure, nothing at all in the second, the note off in the third.
        {"a note held across a measure end",
         {0x00, 0x90, 60, 0x40, 0x78, 0xF9, 0x78, 0xF9, 0x3C, 0x80, 60, 0x40, 0x3C, 0xF9, 0x78, 0xF9, 0x00, 0xFC},
         {M::SolidSquare, M::SolidSquare, M::SolidSquare, M::Square, M::EightPointStar}},
        // A program change alone is a circle in an empty measure; REST 2 and XFER 3 are one symbol each.
        {"other events, rests and repeats",
         {0x00, 0xC0, 0x05, 0x78, 0xF9, 0xFF, 0xF4, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xF1, 0x0B, 0x00, 0x03, 0x00, 0x00,
          0xFC},
         {M::SmallCircle, M::Square, M::Diamond, M::Diamond, M::SolidDiamond, M::SolidDiamond, M::SolidDiamond,
          M::EightPointStar}},
        {"an empty track is its star", {0x00, 0xFC}, {M::EightPointStar}},
    };
}

TEST_F(SongEditorTest, EachMeasureIsDrawnAsItsMarker) {
    open();
    // The cases run through one open editor, so each later one also checks that a new load
    // replaces the row drawn before. The empty track's list has a single entry, which keeps it out
    // of the measure count set by hand below.
    for (const MarkerCase& c : markerCases()) {
        SCOPED_TRACE(c.what);
        loadTracks({c.bytes});
        // A REST or XFER is not counted as measures by positioning; the row is walked once it has one.
        if (cursor[0].measures == 0 && c.expected.size() > 1) setTrackMeasures(0, 1);
        EXPECT_EQ(rowMarkers(paintNow(), 0), c.expected);
    }
}

// The lit places of one sketch row from column first to last.
uint64_t run(int row, int first, int last) {
    return ((uint64_t{1} << (last - first + 1)) - 1) << (row * SKETCH_COLUMNS + first);
}

// A busy measure draws its notes: where each lies in the measure (12 places) and how high (the
// track's range over 5 rows), a note held across a measure end in both; in the track's colour.
TEST_F(SongEditorTest, BusyMeasuresSketchTheirNotes) {
    const std::vector<uint8_t> melody = {
        0x00, 0x90, 40, 0x40, 0x3C, 0x80, 40, 0x40, 0x00, 0x90, 70, 0x40, 0x3C, 0x80, 70, 0x40, 0x00, 0xF9,  // low, then high
        0x5A, 0x90, 55, 0x40, 0x1E, 0xF9,              // a middle note from 3/4 of measure 2 ...
        0x1E, 0x80, 55, 0x40, 0x5A, 0xF9,              // ... to 1/4 of measure 3
        0x78, 0xF9, 0x00, 0xFC};
    loadTracks({melody, melody});
    open();
    const std::vector<DrawOp> ops = paintNow();
    const std::vector<DrawOp> sketches = rowSketches(ops, 0);
    ASSERT_EQ(sketches.size(), 3u);
    EXPECT_EQ(sketches[0].bits, run(0, 0, 5) | run(4, 6, 11));
    EXPECT_EQ(sketches[1].bits, run(2, 9, 11));
    EXPECT_EQ(sketches[2].bits, run(2, 0, 2));
    EXPECT_EQ(rowMarkers(ops, 0), (std::vector<Marker>{M::SolidSquare, M::SolidSquare, M::SolidSquare, M::Square,
                                                       M::EightPointStar}));
    // Each sketch lies inside its measure column.
    for (int m = 0; m < 3; ++m) {
        EXPECT_GE(sketches[size_t(m)].rect.xLeft, columnLeft(m));
        EXPECT_LE(sketches[size_t(m)].rect.xRight, columnLeft(m + 1));
    }
    // Tracks have colours of their own, readable on the background, light ones on a dark background.
    const int32_t first = sketches[0].color, second = rowSketches(ops, 1)[0].color;
    EXPECT_NE(first, second);
    EXPECT_NE(first, int32_t(settings.editorBackground));
    settings.editorBackground = CLR_BLACK;
    const int32_t onDark = rowSketches(paintNow(), 0)[0].color;
    const uint32_t rgb = colorRgb(onDark);
    EXPECT_GT(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF), 3u * 0x80) << "a light colour";
    // A narrow range sits in the middle rows: one pitch is the middle row.
    std::vector<uint8_t> one;
    noteMeasure(one, 0, 64);
    endTrack(one);
    loadTracks({one});
    EXPECT_EQ(rowSketches(paintNow(), 0)[0].bits, run(2, 0, 5));
}

TEST_F(SongEditorTest, RulerNumbersEveryFourthMeasureUpToTheSongLength) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 9; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b});
    open();
    std::vector<std::string> numbers;
    int pluses = 0;
    for (const DrawOp& op : paintNow()) {
        // The column heading stands on the same baseline as the numbers, which is why it comes
        // first in the list.
        if (op.kind == DrawKind::Text && op.rect.yBottom == rulerLine() + songEditor.d) numbers.push_back(op.text);
        if (op.kind == DrawKind::Marker && op.marker == Marker::Plus) ++pluses;
    }
    // The nine measures reach past 8 but not to 12, so the numbers stop at 8.
    EXPECT_EQ(numbers, (std::vector<std::string>{"\x19Trk  Measure \x1A", "1", "4", "8"}));
    EXPECT_EQ(pluses, 3);
}

TEST_F(SongEditorTest, MissingMeasureMarkersStopThePaintAndAreReportedOncePerSong) {
    // Track 2 has six measures of ticks without a measure end.
    std::vector<uint8_t> faulty{0xF8, 0xF8, 0xF8, 0x00, 0xFC};
    // Each 0xF8 stands for 240 ticks, so three make 720, or six measures of 120 ticks. The faulty
    // track sits between two good ones to show what is drawn before it and what is not drawn after
    // it.
    loadTracks({threeSolidOneEmpty(), faulty, threeSolidOneEmpty()});
    // Cleared after the load and before the editor opens, so the count below covers just the
    // editor's own boxes.
    clearScriptedBoxes();
    open();
    std::vector<DrawOp> ops = paintNow();
    EXPECT_EQ(rowMarkers(ops, 0).back(), Marker::EightPointStar);  // the row before stays drawn
    EXPECT_TRUE(rowMarkers(ops, 1).empty());                       // the faulty row is unfinished
    EXPECT_TRUE(rowMarkers(ops, 2).empty());                       // and painting stopped there
    // Both open() and paintNow() have pumped messages by now, yet a single box has come.
    ASSERT_EQ(scriptedBoxes().size(), 1u);
    EXPECT_EQ(scriptedBoxes()[0].kind, 'E');
    EXPECT_EQ(scriptedBoxes()[0].text, "Missing Measure Markers; Song Editor cannot be used");
    // More repaints of the same song: no more boxes.
    paintNow();
    paintNow();
    EXPECT_EQ(scriptedBoxes().size(), 1u);
    // The song changed (and is still faulty): the box again, once.
    trackChanged(2);
    // The change was reported for index 2, a well-formed track, while the faulty one is index 1: a
    // change to another track is enough to bring the message back.
    paintNow();
    paintNow();
    EXPECT_EQ(scriptedBoxes().size(), 2u);
}

TEST_F(SongEditorTest, DragMarksTheBlock) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 8; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b, b, b, b});
    open();
    EXPECT_FALSE(menuItemEnabled(songEditor.frame, SE_CUT));
    EXPECT_FALSE(menuItemEnabled(songEditor.frame, SE_TRACK_EDIT));
    setActiveTracks(0x000F);
    play.playMask = 0;
    backend->clearOps();
    // From track 3, measure 5 up and left to track 1, measure 2.
    drag(cellPoint(2, 4), cellPoint(0, 1));
    EXPECT_EQ(songEditor.firstTrack, 0);
    EXPECT_EQ(songEditor.lastTrack, 2);
    EXPECT_EQ(songEditor.firstMeasure, 1);
    EXPECT_EQ(songEditor.lastMeasure, 4);
    EXPECT_TRUE(songEditor.blockExists);
    // The highlight shown is the block's rectangle, inverted.
    const Rect want = blockRect(0, 2, 1, 4);
    const std::vector<DrawOp>& ops = backend->ops(songEditor.client);
    auto last = std::find_if(ops.rbegin(), ops.rend(), [](const DrawOp& op) { return op.kind == DrawKind::Invert; });
    ASSERT_NE(last, ops.rend());
    EXPECT_EQ(last->rect.xLeft, want.xLeft);
    EXPECT_EQ(last->rect.xRight, want.xRight);
    EXPECT_EQ(last->rect.yTop, want.yTop);
    EXPECT_EQ(last->rect.yBottom, want.yBottom);
    for (uint16_t id : {SE_CUT, SE_COPY, SE_PASTE, SE_DELETE, SE_TRACK_EDIT}) EXPECT_TRUE(menuItemEnabled(songEditor.frame, id));
    // The marked tracks play; the other active tracks stay active.
    EXPECT_EQ(song.activeTracks, 0x000F);
    EXPECT_EQ(play.playMask, 0x0007);
    // A full repaint shows the same highlight again.
    std::vector<DrawOp> repaint = paintNow();
    EXPECT_EQ(std::count_if(repaint.begin(), repaint.end(), [](const DrawOp& op) { return op.kind == DrawKind::Invert; }), 1);
}

TEST_F(SongEditorTest, APressThatHitsNoCellStartsNoBlock) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 4; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b, b, b});
    open();
    // Bit 1 is the one that is clear, which is the track at index 1.
    setActiveTracks(0xFFFD);  // track 2 inactive
    struct Case {
        const char* what;
        Point at;
        int hit;
    };
    // The tracks have four measures, so columns 0 to 4 can be hit, counting the star, and column 6
    // lies beyond. Window y grows upwards, so subtracting from the top of row 15 gives a point
    // below it.
    const Case cases[] = {
        {"an inactive track", cellPoint(1, 1), HIT_INACTIVE},
        {"left of the grid", {songEditor.w * 5, cellPoint(0, 0).y}, HIT_OUTSIDE},
        {"beyond the track's last measure", cellPoint(2, 6), HIT_BEYOND},
        {"the ruler", {cellPoint(0, 1).x, rulerLine() + 2}, HIT_OUTSIDE},
        {"below the last row", {cellPoint(0, 1).x, rowTop(15) - 30}, HIT_OUTSIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int t = -1, m = -1;
        EXPECT_EQ(hitTestGrid(c.at, t, m), c.hit);
        // Set to something other than zero before each press, so that the clearing on button-up
        // can be seen.
        play.soloMask = 0x0003;
        backend->clearOps();
        // Press, move and release happen at one point, so no later cell of the drag can start a
        // block after the press was refused.
        drag(c.at, c.at);
        EXPECT_FALSE(songEditor.blockExists);
        EXPECT_EQ(songEditor.dragState, 0);
        EXPECT_EQ(play.soloMask, 0);  // a button-up without a block clears the solo
        const std::vector<DrawOp>& ops = backend->ops(songEditor.client);
        EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), [](const DrawOp& op) { return op.kind == DrawKind::Invert; }));
        EXPECT_FALSE(menuItemEnabled(songEditor.frame, SE_CUT));
    }
    int t = -1, m = -1;
    // Four measures fill columns 0 to 3, and column 4 is the star. It counts as a cell, so a block
    // can take in the track's end.
    EXPECT_EQ(hitTestGrid(cellPoint(2, 4), t, m), HIT_CELL);  // the star's column is the track's last
    EXPECT_EQ(m, 4);
}

// The press at (0, 1) and the move to (1, 2) give tracks 0 to 1 and measures 1 to 2. Column 9 is
// refused, and from then on even the valid cell (0, 3) is ignored, both as a move and as the
// release point. Button-up still completes the block, so its commands become available.
TEST_F(SongEditorTest, DragStoppedByARefusedCellKeepsTheBlockItDrew) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 4; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b, b});
    open();
    userMouse(songEditor.client, WM_BUTTON1DOWN, cellPoint(0, 1));
    userMouse(songEditor.client, WM_MOUSEMOVE, cellPoint(1, 2));
    userMouse(songEditor.client, WM_MOUSEMOVE, cellPoint(1, 9));  // beyond the track: the drag stops following
    userMouse(songEditor.client, WM_MOUSEMOVE, cellPoint(0, 3));
    userMouse(songEditor.client, WM_BUTTON1UP, cellPoint(0, 3));
    EXPECT_TRUE(songEditor.blockExists);
    EXPECT_EQ(songEditor.firstTrack, 0);
    EXPECT_EQ(songEditor.lastTrack, 1);
    EXPECT_EQ(songEditor.firstMeasure, 1);
    EXPECT_EQ(songEditor.lastMeasure, 2);
    EXPECT_TRUE(menuItemEnabled(songEditor.frame, SE_TRACK_EDIT));
}

TEST_F(SongEditorTest, PlayOfABlockSolosItsTracksAndPlaysItsMeasures) {
    // Each measure's note starts a little after its downbeat, which the end measure's Pause is posted on.
    std::vector<std::vector<uint8_t>> song4(4);
    for (int t = 0; t < 4; ++t) {
        for (int m = 0; m < 8; ++m) {
            const uint8_t on = uint8_t(0x90 | t), off = uint8_t(0x80 | t), note = uint8_t(30 + m);
            // The note starts at tick 20, ends at tick 60 and the measure closes at tick 120. Its
            // pitch is 30 plus the measure and its channel is the track, so a sounded note tells
            // exactly where it came from.
            song4[size_t(t)].insert(song4[size_t(t)].end(), {0x14, on, note, 0x40, 0x28, off, note, 0x40, 0x3C, 0xF9});
        }
        endTrack(song4[size_t(t)]);
    }
    loadTracks(song4);
    open();
    // Tracks 1 and 2, measures 2 to 5 (0-based).
    drag(cellPoint(1, 2), cellPoint(2, 5));
    ASSERT_TRUE(songEditor.blockExists);
    userKey(songEditor.client, KC_CHAR, 'p', 0);
    // Bits 1 and 2 are the two marked tracks.
    EXPECT_EQ(play.soloMask, 0x0006);
    // Playing must be over before the messages are read; otherwise the set of notes could be
    // incomplete.
    ASSERT_TRUE(waitIdle());
    std::set<std::pair<int, int>> heard;  // (track, measure) of every note sounded
    for (const SentMessage& m : channelMessages()) {
        // In MIDI a note on with velocity 0 means note off, so it is not counted. Taking 30 from
        // the pitch gives back the measure.
        if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() == 3 && m.bytes[2] > 0) heard.insert({m.bytes[0] & 0x0F, m.bytes[1] - 30});
    }
    std::set<std::pair<int, int>> want;
    for (int t = 1; t <= 2; ++t)
        for (int m = 2; m <= 5; ++m) want.insert({t, m});
    // Equal sets mean that no marked measure was left out and that nothing outside the block
    // sounded.
    EXPECT_EQ(heard, want);
    // The transport counts measures from 1, so the block's first index 2 becomes 3. Its last index
    // 5 is measure 6, and the end is set one past it, at 7, whose downbeat brings the pause.
    EXPECT_EQ(play.startMeasure, 3);
    EXPECT_EQ(transport.endMeasure, 7);
}

TEST_F(SongEditorTest, PlayWithoutABlockPlaysTheSongAsItIs) {
    loadTracks({threeSolidOneEmpty()});
    open();
    mainMessages.clear();
    play.soloMask = 0;
    command(SE_PLAY);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(play.soloMask, 0);
    EXPECT_EQ(transport.endMeasure, 9999);
    ASSERT_FALSE(mainMessages.empty());
    EXPECT_EQ(mainMessages[0].msg, WM_COMMAND);
    EXPECT_EQ(shortLow(mainMessages[0].mp1), BTN_PLAY);
}

// What one call of the track editor hook received, kept so that a test can compare it afterwards.
struct EditorCall {
    int track;
    int32_t first, last;
    Hwnd owner;
};
// The list outlives a single test, so each test that uses it empties it before the action it
// checks.
std::vector<EditorCall> editorCalls;
void recordEditor(int track, int32_t first, int32_t last, Hwnd owner) { editorCalls.push_back({track, first, last, owner}); }

TEST_F(SongEditorTest, TrackEditOpensAnEditorPerMarkedTrackOnTheMarkedMeasures) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 6; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b, b, b, b, b});
    open();
    songEditorHooks.openTrackEditor = recordEditor;
    // Tracks 2 to 4, measures 0 to 3 (0-based tracks 1 to 3): by mouse button 2 and by the menu.
    for (bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "menu" : "button 2");
        editorCalls.clear();
        // A value that cannot be right, so the zero expected below shows that the track was really
        // positioned again.
        located.index[1] = 77;
        drag(cellPoint(1, 0), cellPoint(3, 3));
        if (menu) {
            userMenu(songEditor.frame, SE_TRACK_EDIT);
        } else {
            // The click lands on track 0, outside the marked tracks 1 to 3, and the editors still
            // open for the block: the place of the click does not choose the track.
            userMouse(songEditor.client, WM_BUTTON2CLICK, cellPoint(0, 0));
        }
        // Fatal on a mismatch, because the loop below indexes three entries.
        ASSERT_EQ(editorCalls.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(editorCalls[size_t(i)].track, i + 1);
            EXPECT_EQ(editorCalls[size_t(i)].first, 0);
            EXPECT_EQ(editorCalls[size_t(i)].last, 4);  // measures 1 to 4 are listed
            EXPECT_EQ(editorCalls[size_t(i)].owner, songEditor.client);
        }
        EXPECT_EQ(located.index[1], 0);           // the section starts at the track's start
        EXPECT_EQ(cursor[1].measures, 6);         // and the song's count stands
    }
    // A block from measure 3 on: the song is positioned at its start.
    editorCalls.clear();
    // Measure indexes 2 and 3 are handed over as 2 and 4: the first counts from 0 and the last is
    // one past the block's end.
    drag(cellPoint(0, 2), cellPoint(0, 3));
    userMenu(songEditor.frame, SE_TRACK_EDIT);
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(editorCalls[0].first, 2);
    EXPECT_EQ(editorCalls[0].last, 4);
    EXPECT_EQ(located.index[0], 2 * 10);  // past two measures of 10 bytes
}

TEST_F(SongEditorTest, TrackEditWhileBusyOnlyWarns) {
    loadTracks({threeSolidOneEmpty()});
    open();
    songEditorHooks.openTrackEditor = recordEditor;
    drag(cellPoint(0, 0), cellPoint(0, 1));
    // Emptied after the drag, so calls left by an earlier test cannot hide an editor opened here.
    editorCalls.clear();
    clearScriptedBoxes();
    // The mode is set by hand with nothing playing, and put back before the checks so that a fatal
    // one cannot leave the transport looking busy.
    transport.transportMode = MODE_PLAY;
    userMouse(songEditor.client, WM_BUTTON2CLICK, cellPoint(0, 0));
    transport.transportMode = MODE_IDLE;
    EXPECT_TRUE(editorCalls.empty());
    ASSERT_EQ(scriptedBoxes().size(), 1u);
    EXPECT_EQ(scriptedBoxes()[0].text, "Sorry, I can't do this right now...");
}

TEST_F(SongEditorTest, RefreshAfterALoadShowsTheNewSongFromMeasureOneWithNoBlock) {
    std::vector<uint8_t> b;
    // The song is made long so that there is room to scroll to the right.
    for (int m = 0; m < 300; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b});
    open();
    drag(cellPoint(0, 1), cellPoint(0, 2));
    userKey(songEditor.client, KC_VIRTUALKEY, 0, VK_RIGHT);
    userKey(songEditor.client, KC_VIRTUALKEY, 0, VK_DOWN);
    // Without an offset to clear, the check for zero after the refresh would prove nothing.
    ASSERT_GT(songEditor.hOffset, 0);
    setSongFileName("NEWSONG.MID");
    // The new song has four measures in place of 300, so the old block and offset must not be
    // carried over to it.
    loadTracks({threeSolidOneEmpty()});
    userKey(songEditor.client, KC_VIRTUALKEY, 0, VK_F1 + 3);  // F4
    pumpMessages();
    EXPECT_EQ(songEditor.hOffset, 0);
    EXPECT_EQ(songEditor.vOffset, 0);
    EXPECT_FALSE(songEditor.blockExists);
    EXPECT_EQ(scrollPos(songEditor.hscroll), 0);
    EXPECT_EQ(windowText(songEditor.frame), "Vorlane/2 Song Editor - NEWSONG.MID");
    EXPECT_EQ(rowMarkers(paintNow(), 0),
              (std::vector<Marker>{M::SolidSquare, M::SolidSquare, M::SolidSquare, M::Square, M::EightPointStar}));
}

TEST_F(SongEditorTest, TheWindowFollowsEveryChangeOfTheSong) {
    loadTracks({threeSolidOneEmpty()});
    open();
    paintNow();
    // An erase (or an editor's Save, or a take's end) changes the track and counts a generation.
    tracks.buffer[0][0] = 0x00;
    tracks.buffer[0][1] = 0xFC;
    // The bytes and the length are both in place before trackChanged announces them, so whatever
    // reads the track afterwards finds a complete one of two bytes.
    song.usedLength[0] = 2;
    trackChanged(0);
    backend->clearOps();
    // The timer message is sent by hand, so the test does not wait for a real tick. Unlike
    // paintNow, nothing here invalidates the window directly: the drawing comes from the editor's
    // own response to the change.
    send(songEditor.client, WM_TIMER, 1);
    pumpMessages();
    EXPECT_EQ(rowMarkers(backend->ops(songEditor.client), 0), (std::vector<Marker>{M::EightPointStar}));
}

TEST_F(SongEditorTest, PaintingDuringATakeShowsOnlyWhatTheTakeWrote) {
    loadTracks({threeSolidOneEmpty(), threeSolidOneEmpty()});
    open();
    // The take into track 2 has written one measure; the rest of the buffer is the old track.
    std::vector<uint8_t> written;
    noteMeasure(written, 1, 50);
    written.insert(written.end(), {0x10, 0x90});  // and the first bytes of an event being merged
    std::copy(written.begin(), written.end(), tracks.buffer[1]);
    record.recordTrack = 1;
    record.takeWritten = 10;  // what the take published: the half-written event is not yet the take's
    transport.transportMode = MODE_RECORD;
    const std::vector<DrawOp> ops = paintNow();
    transport.transportMode = MODE_IDLE;
    EXPECT_EQ(rowMarkers(ops, 1), (std::vector<Marker>{M::SolidSquare, M::EightPointStar}));
    EXPECT_EQ(rowMarkers(ops, 0).size(), 5u);
    uint8_t copy[64];
    transport.transportMode = MODE_RECORD;
    EXPECT_EQ(copyTrackAsItStands(1, copy, sizeof copy), 12);
    transport.transportMode = MODE_IDLE;
    EXPECT_EQ(copy[10], 0x00);
    EXPECT_EQ(copy[11], 0xFC);
    EXPECT_EQ(copyTrackAsItStands(1, copy, sizeof copy), song.usedLength[1]);
}

// The input thread merges into the record track while the window thread builds its picture: the copy
// reads only the bytes the take has published (ThreadSanitizer sees any read of a byte being written).
TEST_F(SongEditorTest, SummaryOfATakeReadsOnlyWhatTheTakePublishedWhileItWrites) {
    loadTracks({threeSolidOneEmpty()});
    record.recordTrack = 0;
    cursor[0].buffer = tracks.buffer[0];
    cursor[0].limit = tracks.size[0];
    cursor[0].index = 0;
    record.takeWritten = 0;
    transport.transportMode = MODE_RECORD;
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int i = 0; i < 2000; ++i) recordTimingOverflow();
        done = true;
    });
    SongSummary summary;
    int builds = 0;
    while (!done || builds == 0) {
        buildSongSummary(summary);
        ++builds;
        // Timing overflows only: at most 5 measures of them before the walk calls the track faulty.
        const TrackSummary& s = summary.track[0];
        EXPECT_TRUE(s.ended || s.missingMarkers);
        EXPECT_EQ(s.cells.size(), 1u);
    }
    input.join();
    transport.transportMode = MODE_IDLE;
}

TEST_F(SongEditorTest, PositionLineIdleAndWhilePlaying) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 200; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b});
    open();
    transport.currentMeasure = 3;
    // Equal left and right edges mean a vertical line. The colour sets the position line apart
    // from other lines at the same x.
    auto isLine = [](const DrawOp& op, int32_t x, int32_t colour) {
        return op.kind == DrawKind::Line && op.rect.xLeft == x && op.rect.xRight == x && op.color == colour;
    };
    std::vector<DrawOp> ops = paintNow();
    // Measure 3 counts from 1, while columns count from 0.
    const int32_t x3 = columnLeft(2);
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) { return isLine(op, x3, settings.editorMeasureLine); }));
    // A measure begun while playing: the old line goes, the new one is drawn.
    transport.transportMode = MODE_PLAY;
    ops = paintNow();
    EXPECT_FALSE(std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) { return isLine(op, x3, settings.editorMeasureLine); }));
    transport.currentMeasure = 4;
    backend->clearOps();
    send(songEditor.client, UM_EDITOR_MEASURE);
    // The drawing is read without pumping messages, because send returns after the window has
    // handled the message.
    ops = backend->ops(songEditor.client);
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) { return isLine(op, columnLeft(3), settings.editorMeasureLine); }));
    // Past the right edge the window scrolls one page.
    transport.currentMeasure = 100;
    send(songEditor.client, UM_EDITOR_MEASURE);
    const int32_t grid = songEditor.cx - 17 * songEditor.w;
    // The page is the grid's width rounded down to whole columns, each two character widths wide.
    // If w were 8 and cx 784, the grid would be 784 - 136 = 648 and the page 40 columns, or 640.
    // Measure 100 lies further right than that, but one message scrolls one page.
    EXPECT_EQ(songEditor.hOffset, (grid / (2 * songEditor.w)) * 2 * songEditor.w);
    transport.transportMode = MODE_IDLE;
}

TEST_F(SongEditorTest, ScrollBarsAndKeysMoveWithinTheSong) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 100; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b});
    backend->screen.cy = 300;  // not all rows fit on the screen
    open();
    backend->screen.cy = 1024;
    const int32_t col = 2 * songEditor.w, pitch = songEditor.h + songEditor.d;
    const int32_t hMax = col * 100 + 19 * songEditor.w - songEditor.cx, vMax = 17 * pitch - songEditor.cy;
    struct Step {
        const char* what;
        uint16_t flags, vk;
        int32_t h, v;
    };
    const Step steps[] = {
        {"Right", KC_VIRTUALKEY, VK_RIGHT, col, 0},
        {"Right", KC_VIRTUALKEY, VK_RIGHT, 2 * col, 0},
        {"Left", KC_VIRTUALKEY, VK_LEFT, col, 0},
        {"Down", KC_VIRTUALKEY, VK_DOWN, col, pitch},
        {"Page Down clamps", KC_VIRTUALKEY, VK_PAGEDOWN, col, vMax},
        {"Page Up", KC_VIRTUALKEY, VK_PAGEUP, col, 0},
        {"Up at the top", KC_VIRTUALKEY, VK_UP, col, 0},
        {"Home does nothing", KC_VIRTUALKEY, VK_HOME, col, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        userKey(songEditor.client, s.flags, 0, s.vk);
        EXPECT_EQ(songEditor.hOffset, s.h);
        EXPECT_EQ(songEditor.vOffset, s.v);
        EXPECT_EQ(scrollPos(songEditor.hscroll), s.h);
    }
    userScroll(songEditor.hscroll, SB_SLIDERTRACK, 50000);
    EXPECT_EQ(songEditor.hOffset, hMax);
    userScroll(songEditor.hscroll, SB_PAGEUP, 0);
    EXPECT_EQ(songEditor.hOffset, hMax - ((songEditor.cx - 17 * songEditor.w) / col) * col);
    EXPECT_TRUE(isWindowEnabled(songEditor.vscroll));
}

TEST_F(SongEditorTest, ShiftArrowsMarkABlockFromTheKeyboard) {
    std::vector<uint8_t> b;
    for (int m = 0; m < 6; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b, b, b});
    open();
    // The first press marks the starting cell without extending it; the second reaches measure
    // index 1 and the Down key track index 1. Three keys thus give a block of two tracks by two
    // measures.
    userKey(songEditor.client, KC_VIRTUALKEY | KC_SHIFT, 0, VK_RIGHT);  // starts at track 1, measure 1
    userKey(songEditor.client, KC_VIRTUALKEY | KC_SHIFT, 0, VK_RIGHT);
    userKey(songEditor.client, KC_VIRTUALKEY | KC_SHIFT, 0, VK_DOWN);
    EXPECT_TRUE(songEditor.blockExists);
    EXPECT_EQ(songEditor.firstTrack, 0);
    EXPECT_EQ(songEditor.lastTrack, 1);
    EXPECT_EQ(songEditor.firstMeasure, 0);
    EXPECT_EQ(songEditor.lastMeasure, 1);
    EXPECT_TRUE(menuItemEnabled(songEditor.frame, SE_TRACK_EDIT));
    // The description counts tracks and measures from 1, so indexes 0 to 1 are given as 1 to 2.
    EXPECT_EQ(windowRecord(songEditor.client)->accessibleDescription, "Block: tracks 1 to 2, measures 1 to 2");
}

TEST_F(SongEditorTest, CommandsPassedToTheMainWindow) {
    loadTracks({threeSolidOneEmpty()});
    open();
    struct Case {
        const char* what;
        uint16_t flags, ch, vk;
        uint32_t msg;
        MParam mp1;
    };
    const Case cases[] = {
        {"Space pauses", KC_CHAR | KC_VIRTUALKEY, ' ', VK_SPACE, WM_COMMAND, BTN_PAUSE},
        {"F5 resets", KC_VIRTUALKEY, 0, VK_F1 + 4, WM_COMMAND, BTN_SYS_RESET},
        {"F6 clicks", KC_VIRTUALKEY, 0, VK_F1 + 5, WM_COMMAND, CMD_METRONOME},
        {"+ holds FastFwd", KC_CHAR, '+', 0, WM_CONTROL, mpFromShorts(BTN_FASTFWD, GBN_BUTTONDOWN)},
        {"a repeat of + sends nothing", KC_CHAR | KC_PREVDOWN, '+', 0, 0, 0},
        {"its release lets go", KC_CHAR | KC_KEYUP, '+', 0, WM_CONTROL, mpFromShorts(BTN_FASTFWD, GBN_BUTTONUP)},
        {"F3 closes", KC_VIRTUALKEY, 0, VK_F1 + 2, WM_COMMAND, CMD_SONG_EDITOR_CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mainMessages.clear();
        userKey(songEditor.client, c.flags, c.ch, c.vk);
        if (c.msg == 0) {
            EXPECT_TRUE(mainMessages.empty());
            continue;
        }
        ASSERT_FALSE(mainMessages.empty());
        EXPECT_EQ(mainMessages[0].msg, c.msg);
        EXPECT_EQ(shortLow(mainMessages[0].mp1), shortLow(c.mp1));
        EXPECT_EQ(shortHigh(mainMessages[0].mp1), shortHigh(c.mp1));
    }
    EXPECT_EQ(songEditor.frame, 0u);
    EXPECT_EQ(appWindows.songEditor, 0u);
}

TEST_F(SongEditorTest, GridLinesToggleTheOptionAndItsCheckMark) {
    loadTracks({threeSolidOneEmpty()});
    open();
    // Another option bit is set and the grid bit left clear, so the first count starts from no
    // lines whatever the defaults are.
    settings.options = OPTION_UART_ACKNOWLEDGED;
    // Counts horizontal lines at one height just below the top of the first row, so a single grid
    // line gives 1. Each call repaints, so the result follows the option as it stands.
    auto lines = [&] {
        int n = 0;
        for (const DrawOp& op : paintNow())
            if (op.kind == DrawKind::Line && op.rect.yBottom == op.rect.yTop && op.rect.yBottom == rowTop(0) - 20) ++n;
        return n;
    };
    EXPECT_EQ(lines(), 0);
    userMenu(songEditor.frame, SE_GRID_LINES);
    EXPECT_TRUE(settings.options & OPTION_GRID_LINES);
    EXPECT_TRUE(menuItemChecked(songEditor.frame, SE_GRID_LINES));
    EXPECT_EQ(settingsChanged, 1);
    EXPECT_EQ(lines(), 1);
    userMenu(songEditor.frame, SE_GRID_LINES);
    EXPECT_FALSE(menuItemChecked(songEditor.frame, SE_GRID_LINES));
    EXPECT_EQ(lines(), 0);
}

// The client that shows the ruler, the 16 rows and 16 measures.
int32_t wantedWidth() { return 17 * songEditor.w + 16 * 2 * songEditor.w + 3 * songEditor.w; }
int32_t wantedHeight() { return 17 * (songEditor.h + songEditor.d) + songEditor.d; }

TEST_F(SongEditorTest, FramePlacedFromTheSettingsAndItsMovesStored) {
    // No place saved: at the origin, big enough for every row and 16 measures, and that is stored.
    settings.editorPos = WindowPosition{};
    open();
    EXPECT_EQ(windowPos(songEditor.frame).cx, std::max(40 * songEditor.w, wantedWidth()));
    EXPECT_EQ(windowPos(songEditor.frame).cy, std::max(20 * songEditor.h, wantedHeight()));
    EXPECT_EQ(settings.editorPos.cx, windowPos(songEditor.frame).cx);
    EXPECT_EQ(settingsChanged, 0);
    EXPECT_EQ(windowText(songEditor.frame), "Vorlane/2 Song Editor - (Untitled)");
    setWindowPos(songEditor.frame, {30, 40, 500, 400});
    EXPECT_EQ(settings.editorPos.x, 30);
    EXPECT_EQ(settings.editorPos.y, 40);
    EXPECT_EQ(settings.editorPos.cx, 500);
    EXPECT_EQ(settingsChanged, 1);
    settingsChanged = 0;
    setWindowPos(songEditor.frame, {30, 40, 520, 400});  // sized only
    EXPECT_EQ(settings.editorPos.cx, 520);
    EXPECT_EQ(settingsChanged, 1);
    // A second open brings the same window; closed and opened again it comes back where it was.
    Hwnd client = songEditor.client;
    EXPECT_EQ(openSongEditor(), client);
    userClose(songEditor.frame);
    EXPECT_EQ(songEditor.frame, 0u);
    open();
    EXPECT_EQ(windowPos(songEditor.frame).x, 30);
    EXPECT_EQ(windowPos(songEditor.frame).cx, 520);
    EXPECT_EQ(send(songEditor.client, HM_QUERY_KEYS_HELP), 999u);
    backend->helpPanels.clear();
    send(songEditor.frame, WM_HELP);
    EXPECT_EQ(backend->helpPanels, std::vector<uint16_t>{999});
}

// Opened with a place saved too small (the old default), it grows to show every row and 16 measures;
// on a small screen it stays inside it. Its title follows the song's name, a Save as included.
TEST_F(SongEditorTest, OpensBigEnoughInsideTheScreenAndItsTitleFollowsTheName) {
    struct Case {
        int32_t screenCx, screenCy;
        bool fits;
    };
    const WindowPos screen = backend->screen;
    for (const Case& c : {Case{1280, 1024, true}, Case{500, 300, false}}) {
        SCOPED_TRACE(c.screenCx);
        backend->screen = {0, 0, c.screenCx, c.screenCy};
        settings.editorPos = WindowPosition{};
        settings.editorPos.x = 20;
        settings.editorPos.y = 10;
        settings.editorPos.cx = 320;
        settings.editorPos.cy = 240;
        open();
        const WindowPos p = windowPos(songEditor.frame);
        if (c.fits) {
            EXPECT_EQ(p.cx, wantedWidth());
            EXPECT_EQ(p.cy, wantedHeight());
            EXPECT_EQ(p.x, 20);
            EXPECT_EQ(p.y, 10);
            EXPECT_EQ(rowTop(15) - (songEditor.h + songEditor.d), songEditor.d) << "row 16 in view";
            EXPECT_GE(songEditor.cx, columnLeft(16));
        } else {
            EXPECT_LE(p.x + p.cx, c.screenCx);
            EXPECT_LE(p.y + p.cy, c.screenCy);
            EXPECT_GE(p.cx, 320);
        }
        userClose(songEditor.frame);
    }
    backend->screen = screen;
    setSongFileName("");
    open();
    EXPECT_EQ(windowText(songEditor.frame), "Vorlane/2 Song Editor - (Untitled)");
    setSongFileName("TAKE2.MID");  // as Save as names the song
    send(songEditor.client, WM_TIMER, 1);
    EXPECT_EQ(windowText(songEditor.frame), "Vorlane/2 Song Editor - TAKE2.MID");
}

// Arrangement by the keys: Cut of measures 2 and 3 of tracks 1 and 2 moves the later measures up;
// Paste at a clicked cell inserts them there, with Shift over the measures there; Delete removes;
// each step undoes to the very bytes before it and redoes; the tracks still play without a word.
TEST_F(SongEditorTest, ArrangementCutPasteDeleteUndoAndRedo) {
    clearArrangementHistory();
    auto build = [](uint8_t base) {
        std::vector<uint8_t> b;
        for (int m = 0; m < 6; ++m) noteMeasure(b, 0, uint8_t(base + m));
        endTrack(b);
        return b;
    };
    loadTracks({build(60), build(70), build(80)});
    open();
    const std::vector<uint8_t> t1 = build(60), t2 = build(70), t3 = build(80);
    auto bytesOf = [](int t) { return std::vector<uint8_t>(tracks.buffer[t], tracks.buffer[t] + song.usedLength[t]); };
    auto keys = [](int t) {
        std::vector<int> k;
        for (int32_t i = 0; i + 2 < song.usedLength[t]; ++i)
            if (tracks.buffer[t][i + 1] == 0x90) k.push_back(tracks.buffer[t][i + 2]);
        return k;
    };
    auto ctrl = [](char c, bool shift = false) {
        userKey(songEditor.client, uint16_t(KC_CTRL | (shift ? KC_SHIFT : 0)), uint16_t(c), 0);
        pumpMessages();
    };
    drag(cellPoint(0, 1), cellPoint(1, 2));
    ASSERT_TRUE(songEditor.blockExists);
    ctrl('x');
    EXPECT_EQ(keys(0), (std::vector<int>{60, 63, 64, 65}));
    EXPECT_EQ(keys(1), (std::vector<int>{70, 73, 74, 75}));
    EXPECT_EQ(bytesOf(2), t3) << "a track outside the block is untouched";
    EXPECT_EQ(int(cursor[0].measures), 4);
    EXPECT_EQ(arrangementClipMeasures(), 2);
    EXPECT_FALSE(songEditor.blockExists);
    const std::vector<uint8_t> cut1 = bytesOf(0), cut2 = bytesOf(1);

    // Paste at track 2, measure 1 (a click): tracks 2 and 3 get the measures inserted there.
    drag(cellPoint(1, 0), cellPoint(1, 0));
    ctrl('v');
    EXPECT_EQ(keys(1), (std::vector<int>{61, 62, 70, 73, 74, 75}));
    EXPECT_EQ(keys(2), (std::vector<int>{71, 72, 80, 81, 82, 83, 84, 85}));
    EXPECT_EQ(bytesOf(0), cut1);
    // Over: at track 1, measure 4, two measures replaced.
    drag(cellPoint(0, 3), cellPoint(0, 3));
    ctrl('v', true);
    EXPECT_EQ(keys(0), (std::vector<int>{60, 63, 64, 61, 62}));
    // Delete of measure 1 of track 3.
    drag(cellPoint(2, 0), cellPoint(2, 0));
    userKey(songEditor.client, KC_VIRTUALKEY, 0, VK_DELETE);
    EXPECT_EQ(keys(2), (std::vector<int>{72, 80, 81, 82, 83, 84, 85}));
    for (int t = 0; t < 3; ++t) EXPECT_EQ(song.usedLength[t], int32_t(bytesOf(t).size()));
    EXPECT_TRUE(scriptedBoxes().empty());

    // Every step back, to the very bytes, then forward again.
    const std::vector<uint8_t> end1 = bytesOf(0), end2 = bytesOf(1), end3 = bytesOf(2);
    for (int k = 0; k < 3; ++k) ctrl('z');
    EXPECT_EQ(bytesOf(0), cut1);
    EXPECT_EQ(bytesOf(1), cut2);
    EXPECT_EQ(bytesOf(2), t3);
    ctrl('z');
    EXPECT_EQ(bytesOf(0), t1);
    EXPECT_EQ(bytesOf(1), t2);
    EXPECT_FALSE(undoArrangement()) << "nothing more to undo";
    ctrl('z', true);
    ctrl('y');
    ctrl('y');
    ctrl('y');
    EXPECT_EQ(bytesOf(0), end1);
    EXPECT_EQ(bytesOf(1), end2);
    EXPECT_EQ(bytesOf(2), end3);
    EXPECT_TRUE(songModified);

    // What is left plays to its end without a word.
    fastTempo();
    setActiveTracks(0x0007);
    play.startMeasure = 1;
    useVirtualTime();
    ASSERT_TRUE(playToEnd());
    EXPECT_TRUE(scriptedBoxes().empty()) << scriptedBoxes().front().text;
}

// An arrangement change waits for the Track Event Editor of a track it would change, and a paste with
// nothing copied says so; neither changes a byte.
TEST_F(SongEditorTest, ArrangementRefusesWhatItMustNotChange) {
    clearArrangementHistory();
    std::vector<uint8_t> b;
    for (int m = 0; m < 4; ++m) noteMeasure(b, 0, 60);
    endTrack(b);
    loadTracks({b, b});
    open();
    drag(cellPoint(0, 0), cellPoint(0, 0));
    clearScriptedBoxes();
    EXPECT_FALSE(pasteArrangement(false));
    ASSERT_FALSE(scriptedBoxes().empty());
    EXPECT_EQ(scriptedBoxes().back().text, "The Clipboard is empty");
    songEditorHooks.openEditors = [] { return uint16_t(0x0002); };
    drag(cellPoint(0, 1), cellPoint(1, 1));
    EXPECT_FALSE(deleteArrangement(false));
    EXPECT_EQ(scriptedBoxes().back().text, "Close the Track Event Editor of track 2 first");
    songEditorHooks.openEditors = nullptr;
    EXPECT_EQ(std::vector<uint8_t>(tracks.buffer[1], tracks.buffer[1] + song.usedLength[1]), b);
    EXPECT_EQ(std::vector<uint8_t>(tracks.buffer[0], tracks.buffer[0] + song.usedLength[0]), b);
    EXPECT_FALSE(undoArrangement());
    // A change made elsewhere after a step (an editor's Save, a take) ends the history: undo would
    // put back bytes that no longer fit the track.
    drag(cellPoint(0, 1), cellPoint(0, 1));
    ASSERT_TRUE(deleteArrangement(false));
    std::vector<uint8_t> other;
    noteMeasure(other, 0, 40);
    endTrack(other);
    setTrack(0, other);
    EXPECT_FALSE(undoArrangement());
    EXPECT_EQ(std::vector<uint8_t>(tracks.buffer[0], tracks.buffer[0] + song.usedLength[0]), other);
    // A dump has no measures to arrange.
    setTrack(1, {0xF0, 0x41, 0xF7, 0x00, 0xFC});
    drag(cellPoint(0, 0), cellPoint(1, 0));
    clearScriptedBoxes();
    EXPECT_FALSE(copyArrangement());
    ASSERT_FALSE(scriptedBoxes().empty());
    EXPECT_EQ(scriptedBoxes().back().text, "Track 2 holds a SysEx dump: it has no measures");
}

// This test calls the summary directly and does not use the song editor fixture, so it installs
// the backend and the responder itself. Damaged data must either end the row or mark it as lacking
// measure ends, and no case expects both.
TEST(MeasureSummary, HostileTrackDataEndsTheRowAndStaysInsideTheBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t cells;
        bool ended, missing;
    };
    // The first case has one full measure and still gets an end cell, which makes two. The next
    // three stop before any measure is complete and leave one. The last runs 720 ticks, six
    // measures of 120, before its measure end, so it is reported as missing markers and not as
    // ended.
    const Case cases[] = {
        {"no end mark", {0x00, 0x90, 60, 0x40, 0x78, 0xF9}, 2, true, false},
        {"cut inside an event", {0x00, 0x90, 60}, 1, true, false},
        {"running status without a status", {0x00, 0x3C, 0x40, 0x00, 0xFC}, 1, true, false},
        {"a SysEx track", {0xF0, 0x41, 0x10, 0xF7}, 1, true, false},
        {"a timing overflow too many", {0xF8, 0xF8, 0xF8, 0x00, 0xF9, 0x00, 0xFC}, 1, false, true},
    };
    installHeadlessBackend();
    installScriptResponder();
    clearScriptedBoxes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        // The buffer holds exactly the bytes of the case and its length is passed along, so a read
        // past the end would leave the vector, where a memory checker can catch it.
        TrackSummary s = summariseTrack(0, bytes.data(), int32_t(bytes.size()), 120);
        EXPECT_TRUE(scriptedBoxes().empty());  // painting shows no scanner message
        EXPECT_EQ(s.cells.size(), c.cells);
        EXPECT_EQ(s.ended, c.ended);
        EXPECT_EQ(s.missingMarkers, c.missing);
    }
}

}  // namespace
}  // namespace vrl::test

// Events keep their places: Delete, Cut and Timing changes give and take time within a measure, and
// a note's two ends stay together through Delete, key changes and Modify.
#include <gtest/gtest.h>

#include "sequencer/song_values.h"
#include "tests/eventeditor/editor_fixture.h"
#include "ui/headless/script_responder.h"

namespace vrl::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Event = std::array<int, 3>;            // ticks into the measure, key, velocity
using Measures = std::vector<std::vector<Event>>;

// Three measures of 480 ticks, note ons and offs (on with velocity 0) on channel 1; the E3 that
// starts in measure 1 ends in measure 2, the A3 of measure 2 ends in measure 3.
const Bytes kTrack = {
    0x00, 0x90, 60, 0x40, 0x78, 60, 0x00, 0x3C, 62, 0x40, 0x3C, 62, 0x00, 0x78, 64, 0x40, 0x78, 0xF9,
    0x3C, 0x90, 64, 0x00, 0x3C, 67, 0x40, 0x78, 67, 0x00, 0x78, 69, 0x40, 0x78, 0xF9,
    0x00, 0x90, 69, 0x00, 0x78, 72, 0x40, 0x78, 72, 0x00, 0x78, 74, 0x40, 0x3C, 74, 0x00, 0x3C, 0xF9,
    0x00, 0xFC};

const Measures kMeasures = {
    {{0, 60, 64}, {120, 60, 0}, {180, 62, 64}, {240, 62, 0}, {360, 64, 64}},
    {{60, 64, 0}, {120, 67, 64}, {240, 67, 0}, {360, 69, 64}},
    {{0, 69, 0}, {120, 72, 64}, {240, 72, 0}, {360, 74, 64}, {420, 74, 0}}};

class KeepInPlace : public EditorFixture {
protected:
    // The notes of track t by measure, and the measures' lengths, as the saved track plays them.
    static Measures measures(int t, std::vector<int32_t>* lengths = nullptr) {
        Measures out(1);
        TrackCursor& c = cursor[t];
        const TrackCursor saved = scanFromStart(t);
        int32_t ticks = 0;
        while (scanNext(t) == SCAN_OK && !(current[t].flags & EV_END_OF_TRACK)) {
            const EventRecord& r = current[t];
            ticks += r.delay;
            if ((r.flags & EV_MARK) && r.data1 == 0xF9) {
                if (lengths) lengths->push_back(ticks);
                out.emplace_back();
                ticks = 0;
            } else if (!(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND))) {
                out.back().push_back({ticks, r.data1, r.data2});
            }
        }
        c = saved;
        if (out.back().empty()) out.pop_back();
        return out;
    }
    // The line of the n-th event line that shows `text`.
    static int32_t lineOf(int t, const std::string& text, int n = 0) {
        const std::vector<std::string> l = lines(t);
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].find(text) != std::string::npos && n-- == 0) return static_cast<int32_t>(i);
        ADD_FAILURE() << "no line " << text;
        return 0;
    }
    static void selectBlock(int t, int32_t first, int32_t last) {
        select(t, first);
        for (int32_t i = first + 1; i <= last; ++i) addToSelection(t, i);
    }
};

TEST_F(KeepInPlace, DeleteAndCutGiveTheTimeOfRemovedEventsToTheNextEvent) {
    struct Case {
        const char* what;
        const char* first;  // the block's first and last lines, by their text (and which of them)
        int firstN;
        const char* last;
        int lastN;
        uint16_t button;
        std::vector<int> answers;  // to the boxes in their order (none: every question answered yes)
        Measures expected;
    };
    const Case cases[] = {
        {"a whole note inside its measure", "D3/62  V64", 0, "D3/62  V0", 0, ID_EDIT_DELETE, {},
         {{{0, 60, 64}, {120, 60, 0}, {360, 64, 64}}, kMeasures[1], kMeasures[2]}},
        {"the same cut", "D3/62  V64", 0, "D3/62  V0", 0, ID_EDIT_CUT, {},
         {{{0, 60, 64}, {120, 60, 0}, {360, 64, 64}}, kMeasures[1], kMeasures[2]}},
        {"a note on whose off follows the block, the off taken along", "E3/64  V64", 0, "E3/64  V64", 0,
         ID_EDIT_DELETE, {MB_RESULT_YES},
         {{{0, 60, 64}, {120, 60, 0}, {180, 62, 64}, {240, 62, 0}}, {{120, 67, 64}, {240, 67, 0}, {360, 69, 64}},
          kMeasures[2]}},
        {"the same, the off left", "E3/64  V64", 0, "E3/64  V64", 0, ID_EDIT_DELETE, {MB_RESULT_NO},
         {{{0, 60, 64}, {120, 60, 0}, {180, 62, 64}, {240, 62, 0}}, kMeasures[1], kMeasures[2]}},
        {"a block from inside measure 1 into measure 2", "D3/62  V64", 0, "E3/64  V0", 0, ID_EDIT_DELETE, {},
         {{{0, 60, 64}, {120, 60, 0}, {120, 67, 64}, {240, 67, 0}, {360, 69, 64}}, kMeasures[2]}},
        {"measure 2 whole, the notes' other ends taken along", "E3/64  V0", 0, "END MEASURE 2", 0, ID_EDIT_DELETE,
         {},
         {{{0, 60, 64}, {120, 60, 0}, {180, 62, 64}, {240, 62, 0}},
          {{120, 72, 64}, {240, 72, 0}, {360, 74, 64}, {420, 74, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setTrack(0, kTrack);
        ASSERT_EQ(measures(0), kMeasures);
        open(0);
        clearScriptedBoxes();
        for (int a : c.answers) scriptAnswer(a);
        selectBlock(0, lineOf(0, c.first, c.firstN), lineOf(0, c.last, c.lastN));
        press(0, c.button);
        press(0, ID_EDIT_SAVE);
        EXPECT_EQ(scanTrack(0), "");
        std::vector<int32_t> lengths;
        EXPECT_EQ(measures(0, &lengths), c.expected);
        EXPECT_EQ(lengths, std::vector<int32_t>(c.expected.size(), 480));
        press(0, ID_EDIT_DONE);
        ASSERT_EQ(editors[0].window, 0u);
    }
}

TEST_F(KeepInPlace, TimingMovesOneEventAndTheNextTakesTheDifference) {
    setTrack(0, kTrack);
    open(0);
    EditorState& e = editors[0];
    // C3's off from 120 to 130: D3 stays at 180.
    select(0, lineOf(0, "C3/60  V0"));
    userSpin(windowFromId(e.window, ID_EDIT_TIMING), 130);
    press(0, ID_EDIT_SAVE);
    Measures expected = kMeasures;
    expected[0][1][0] = 130;
    EXPECT_EQ(measures(0), expected);
    // To 200: D3, 50 ticks later, cannot take 70 back; nothing changes.
    const Bytes saved = trackBytes(0);
    clearScriptedBoxes();
    select(0, lineOf(0, "C3/60  V0"));
    userSpin(windowFromId(e.window, ID_EDIT_TIMING), 200);
    EXPECT_EQ(lastBoxText(), "No later event of this measure can take up the change; Timing not changed");
    EXPECT_EQ(spinValue(windowFromId(e.window, ID_EDIT_TIMING)), 130) << "the spin shows the delay kept";
    // An END MEASURE ends its measure: no later event of it can take the change either.
    clearScriptedBoxes();
    select(0, lineOf(0, "END MEASURE 1"));
    userSpin(windowFromId(e.window, ID_EDIT_TIMING), 100);
    EXPECT_EQ(boxTexts().size(), 1u);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), saved);
}

TEST_F(KeepInPlace, ANoteOnsKeyGoesWithItsNoteOff) {
    setTrack(0, kTrack);
    open(0);
    EditorState& e = editors[0];
    select(0, lineOf(0, "E3/64  V64"));
    userSpin(windowFromId(e.window, ID_EDIT_DATA1), 67);
    press(0, ID_EDIT_SAVE);
    Measures expected = kMeasures;
    expected[0][4][1] = 67;
    expected[1][0][1] = 67;  // the off in the next measure, not the G3 before it
    EXPECT_EQ(measures(0), expected);
    // Modify transposes the other end of a note that the block holds one end of.
    setTranspose(2);
    select(0, lineOf(0, "A3/69  V64"));
    press(0, ID_EDIT_MODIFY);
    setTranspose(0);
    press(0, ID_EDIT_SAVE);
    expected[1][3][1] = 71;
    expected[2][0][1] = 71;
    EXPECT_EQ(measures(0), expected);
    press(0, ID_EDIT_DONE);
}

TEST_F(KeepInPlace, APasteThatWouldChangeAMeasuresLengthAsksFirst) {
    setTrack(0, kTrack);
    open(0);
    // Copy C3 (120 ticks with its off) and paste it after D3's off: measure 1 would total 600.
    selectBlock(0, lineOf(0, "C3/60  V64"), lineOf(0, "C3/60  V0"));
    press(0, ID_EDIT_COPY);
    clearScriptedBoxes();
    scriptAnswer(MB_RESULT_NO);
    select(0, lineOf(0, "D3/62  V0"));
    press(0, ID_EDIT_PASTE);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Measure 1 would total 600 ticks instead of 480; go on?"});
    EXPECT_FALSE(enabled(0, ID_EDIT_UNDO)) << "nothing was done";
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), kTrack);
    clearScriptedBoxes();
    scriptAnswer(MB_RESULT_YES);
    select(0, lineOf(0, "D3/62  V0"));
    press(0, ID_EDIT_PASTE);
    press(0, ID_EDIT_SAVE);
    std::vector<int32_t> lengths;
    measures(0, &lengths);
    EXPECT_EQ(lengths, (std::vector<int32_t>{600, 480, 480})) << "the user went on";
    press(0, ID_EDIT_UNDO);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), kTrack);
    // A whole measure pasted after an END MEASURE leaves every measure as long as it was: no question.
    // (The block starts on a header line: the selection stays when more lines join it.)
    selectBlock(0, lineOf(0, "E3/64  V0") - 1, lineOf(0, "END MEASURE 2"));
    press(0, ID_EDIT_COPY);
    clearScriptedBoxes();
    select(0, lineOf(0, "END MEASURE 1"));
    press(0, ID_EDIT_PASTE);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(scanTrack(0), "");
    Measures expected = kMeasures;
    expected.insert(expected.begin() + 1, kMeasures[1]);
    EXPECT_EQ(measures(0, &(lengths = {})), expected);
    EXPECT_EQ(lengths, std::vector<int32_t>(4, 480));
    press(0, ID_EDIT_DONE);
}

}  // namespace
}  // namespace vrl::test

namespace vrl::test {
namespace {

using EditorLayout = EditorFixture;

// The editor at other sizes: the list takes the difference, the panel stays at the top right and
// Save, Done and Help at the bottom left; smaller than the list's least, the controls stay apart.
TEST_F(EditorLayout, TheListGrowsWithTheWindowAndTheControlsStayInPlace) {
    setTrack(0, {0x00, 0x90, 60, 64, 0x78, 60, 0, 0x00, 0xFC});
    open(0);
    const Hwnd dlg = editors[0].window;
    const WindowPos base = windowPos(dlg);
    const auto top = [dlg](uint16_t id) { return windowPos(dlg).cy - windowPos(windowFromId(dlg, id)).y - windowPos(windowFromId(dlg, id)).cy; };
    const auto right = [dlg](uint16_t id) { return windowPos(dlg).cx - windowPos(windowFromId(dlg, id)).x; };
    const int32_t listTop = top(ID_EDIT_LIST), cutTop = top(ID_EDIT_CUT), cutRight = right(ID_EDIT_CUT);
    const WindowPos list = windowPos(windowFromId(dlg, ID_EDIT_LIST));
    const WindowPos save = windowPos(windowFromId(dlg, ID_EDIT_SAVE));
    struct Case {
        int32_t dw, dh;
    };
    for (const Case c : {Case{300, 200}, Case{0, -60}, Case{-100, 0}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.dw) + "," + std::to_string(c.dh));
        setWindowPos(dlg, {base.x, base.y, base.cx + c.dw, base.cy + c.dh});
        const WindowPos l = windowPos(windowFromId(dlg, ID_EDIT_LIST));
        EXPECT_EQ(l.cx, list.cx + c.dw);
        EXPECT_EQ(l.cy, list.cy + c.dh);
        EXPECT_EQ(top(ID_EDIT_LIST), listTop);
        EXPECT_EQ(top(ID_EDIT_CUT), cutTop);
        EXPECT_EQ(right(ID_EDIT_CUT), cutRight);
        const WindowPos s = windowPos(windowFromId(dlg, ID_EDIT_SAVE));
        EXPECT_EQ(s.x, save.x);
        EXPECT_EQ(s.y, save.y);
        EXPECT_GT(l.y, s.y + s.cy - 1) << "the list stays above Save";
    }
    // Smaller than room for a few lines: the list keeps its least size, the panel its column.
    setWindowPos(dlg, {base.x, base.y, 300, 200});
    const WindowPos l = windowPos(windowFromId(dlg, ID_EDIT_LIST));
    EXPECT_GE(l.cx, 200);
    EXPECT_GE(l.cy, 120);
    EXPECT_GE(windowPos(windowFromId(dlg, ID_EDIT_CUT)).x, l.x + l.cx);
    press(0, ID_EDIT_DONE);
}

}  // namespace
}  // namespace vrl::test

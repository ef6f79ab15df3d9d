// The insert dialogs through the editor as the user drives them: chooser, fields, Done, then Save;
// the saved track must hold the expected bytes, scan cleanly to its end and list again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "eventeditor/block_ops.h"
#include "dialogs/window_song_sink.h"
#include "songfiles/song_file.h"
#include "tests/eventeditor/insert_fixture.h"

namespace vrl::test {
namespace {

// One note on, its note off in running status 120 ticks later, END OF TRACK. Lines: separator,
// header, separator, the note on (line 3), the note off (line 4), separator, END OF TRACK.
const Bytes NOTE_TRACK = {0x00, 0x90, 0x3C, 0x40, 0x78, 0x3C, 0x00, 0x00, 0xFC};

// Appends the parts in order, so a case can write its inserted bytes apart from the unchanged
// NOTE_TRACK that follows them.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes its own copy of the lines, so the caller's list keeps its separators. Comparing two
// results checks the events and their order but not where separators stand.
std::vector<std::string> withoutSeparators(std::vector<std::string> lines) {
    lines.erase(std::remove(lines.begin(), lines.end(), std::string(SEPARATOR_TEXT)), lines.end());
    return lines;
}

void spinTo(Hwnd dlg, uint16_t id, int32_t value) { userSpin(windowFromId(dlg, id), value); }
void click(Hwnd dlg, uint16_t id) { userClick(windowFromId(dlg, id)); }

// One insertion into a fresh NOTE_TRACK. `saved` is the whole track after Save, not just the
// inserted bytes, and `listedLine` must equal a full line of the fresh list, since a prefix does
// not match.
struct InsertCase {
    const char* name;
    uint8_t beats;
    int32_t line;  // the selected line
    uint16_t button;
    // Runs on the dialog that the chooser opens and has to press Done itself, because insert()
    // only presses the chooser's button.
    std::function<void(Hwnd)> fill;
    Bytes saved;
    const char* listedLine;  // a line the saved track lists
};

class InsertDialogs : public InsertFixture {};

TEST_F(InsertDialogs, EachKindInsertedSavedAndScannedCleanly) {
    // The common head of the transfer, rest, command and track initiate events: timing 0, then a
    // sequencer-specific meta event (FF 7F) of length 9. Four of those nine bytes stand here, so
    // each case must add exactly five more.
    const Bytes xferHead = {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF};
    const InsertCase cases[] = {
        {"rest of 1 in 4/4", 4, 0, ID_CHOOSE_REST,
         [](Hwnd d) {
             // A 4/4 measure has 4 * 120 = 480 ticks. Each F8 carries 240 of them, so two fill the
             // measure and END MEASURE (F9) gets timing 0. It sits at index 2, behind the two F8
             // bytes.
             spinTo(d, ID_INSERT_SPIN1, 1);
             click(d, ID_REST_DONE);
         },
         joined({{0xF8, 0xF8, 0x00, 0xF9}, NOTE_TRACK}), "2    T:0   * END MEASURE 1 (480) *"},
        {"rest of 3 in 4/4", 4, 0, ID_CHOOSE_REST,
         [](Hwnd d) {
             // One measure is written out and then repeated: the count 02 means two more passes, 3
             // bars in all. The offset 0x0B leads from the FF that ends the head, at index 4 + 7 =
             // 11, back to the measure's first byte at 0.
             spinTo(d, ID_INSERT_SPIN1, 3);
             click(d, ID_REST_DONE);
         },
         joined({{0xF8, 0xF8, 0x00, 0xF9}, xferHead, {0xF4, 0x0B, 0x00, 0x02, 0xF7}, NOTE_TRACK}),
         "4    T:0   * REST - 3 Bar(s) *"},
        {"rest of 1 in 3/4", 3, 0, ID_CHOOSE_REST,
         [](Hwnd d) {
             // With 3 beats the measure is 360 ticks: one F8 for 240, then END MEASURE with the
             // remaining 120 (0x78) as its timing.
             spinTo(d, ID_INSERT_SPIN1, 1);
             click(d, ID_REST_DONE);
         },
         joined({{0xF8, 0x78, 0xF9}, NOTE_TRACK}), "1    T:120 * END MEASURE 1 (360) *"},
        {"rest of 3 in 3/4", 3, 0, ID_CHOOSE_REST,
         [](Hwnd d) {
             // The 3/4 measure takes three bytes instead of four, so the offset back to its start
             // shrinks with it: 3 + 7 = 10 = 0x0A.
             spinTo(d, ID_INSERT_SPIN1, 3);
             click(d, ID_REST_DONE);
         },
         joined({{0xF8, 0x78, 0xF9}, xferHead, {0xF4, 0x0A, 0x00, 0x02, 0xF7}, NOTE_TRACK}),
         "3    T:0   * REST - 3 Bar(s) *"},
        {"program change on channel 16 before a running-status event", 4, 3, ID_CHOOSE_PROGRAM,
         [](Hwnd d) {
             // Channel 16 gives status CF, which replaces the 90 that the following note off
             // relied on. The expected bytes therefore have that note off with its own status, 78
             // 90 3C 00; left as 78 3C 00 it would be read as program change data.
             spinTo(d, ID_INSERT_SPIN1, 0);
             spinTo(d, ID_INSERT_SPIN2, 16);
             click(d, ID_PROGRAM_DONE);
         },
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0xCF, 0x00, 0x78, 0x90, 0x3C, 0x00, 0x00, 0xFC}, "* PROGRAM CHANGE - Ch16 *"},
        {"generic NULL TIME", 4, 0, ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             // A NULL TIME is the single byte F8, which stands for its own 240 ticks. The timing
             // in the first field is thus not written as a separate byte, yet the list shows
             // T:240.
             click(d, ID_GENERIC_MARK);
             spinTo(d, ID_INSERT_SPIN1, 240);
             spinTo(d, ID_INSERT_SPIN3, 0xF8);
             click(d, ID_GENERIC_DONE);
         },
         joined({{0xF8}, NOTE_TRACK}), "0    T:240 * NULL TIME *"},
        {"generic note in running status", 4, 3, ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             // Only timing, key and velocity are stored (05 3E 32), since the 90 of the note
             // before still holds. The note off behind needs no status either, as the insertion
             // leaves the running status unchanged.
             spinTo(d, ID_INSERT_SPIN1, 5);
             click(d, ID_GENERIC_RUNNING);
             spinTo(d, ID_INSERT_SPIN3, 62);
             spinTo(d, ID_INSERT_SPIN4, 50);
             click(d, ID_GENERIC_DONE);
         },
         {0x00, 0x90, 0x3C, 0x40, 0x05, 0x3E, 0x32, 0x78, 0x3C, 0x00, 0x00, 0xFC}, "4    T:5   D3/62  V50"},
        {"generic controller with its status", 4, 4, ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             spinTo(d, ID_INSERT_SPIN1, 3);
             spinTo(d, ID_INSERT_SPIN2, 0xB1);
             spinTo(d, ID_INSERT_SPIN3, 7);
             spinTo(d, ID_INSERT_SPIN4, 100);
             click(d, ID_GENERIC_DONE);
         },
         {0x00, 0x90, 0x3C, 0x40, 0x78, 0x3C, 0x00, 0x03, 0xB1, 0x07, 0x64, 0x00, 0xFC}, "* CONTROLLER CHANGE - Ch2 *"},
        {"cue point abc", 4, 0, ID_CHOOSE_TEXT,
         [](Hwnd d) {
             // Without a further choice the text is stored as meta type 07. The length 4 is the
             // three letters and the closing zero byte.
             userEdit(windowFromId(d, ID_TEXT_ENTRY), "abc");
             click(d, ID_TEXT_DONE);
         },
         joined({{0x00, 0xFF, 0x07, 0x04, 'a', 'b', 'c', 0x00}, NOTE_TRACK}), "0    T:0   * META EVENT X'07' Length:4 *"},
        {"plain text", 4, 0, ID_CHOOSE_TEXT,
         [](Hwnd d) {
             // ID_TEXT_PLAIN changes the meta type to 01; the length again includes the closing
             // zero, so two letters give 3.
             userEdit(windowFromId(d, ID_TEXT_ENTRY), "hi");
             click(d, ID_TEXT_PLAIN);
             click(d, ID_TEXT_DONE);
         },
         joined({{0x00, 0xFF, 0x01, 0x03, 'h', 'i', 0x00}, NOTE_TRACK}), "0    T:0   * META EVENT X'01' Length:3 *"},
        {"transpose command", 4, 0, ID_CHOOSE_COMMAND,
         [](Hwnd d) {
             // The amount is stored as one signed byte in two's complement: -5 becomes 256 - 5 =
             // 251 = 0xFB.
             click(d, ID_COMMAND_TRANSPOSE);
             spinTo(d, ID_INSERT_SPIN3, -5);
             click(d, ID_COMMAND_DONE);
         },
         joined({xferHead, {0xF3, 0x40, 0x00, 0xFB, 0xF7}, NOTE_TRACK}), "0    T:0   * ADJ. TRANSPOSE: -5 *"},
        {"MPU command", 4, 0, ID_CHOOSE_COMMAND,
         [](Hwnd d) {
             // The command and its data byte follow the 80 directly: E0, then 90 = 0x5A.
             click(d, ID_COMMAND_MPU);
             spinTo(d, ID_INSERT_SPIN1, 0xE0);
             spinTo(d, ID_INSERT_SPIN2, 90);
             click(d, ID_COMMAND_DONE);
         },
         joined({xferHead, {0xF3, 0x80, 0xE0, 0x5A, 0xF7}, NOTE_TRACK}), "0    T:0   * MPU CMD:$E0  Data:90 *"},
        {"track initiate: a box clicked off again leaves the map", 4, 0, ID_CHOOSE_INITIATE,
         [](Hwnd d) {
             // The boxes toggle: track 3 is clicked on and off again, leaving tracks 1 and 16.
             // Track n has bit n - 1, so the map is 0x0001 + 0x8000 = 0x8001, stored low byte
             // first as 01 80.
             click(d, ID_INITIATE_TRACK1);
             click(d, ID_INITIATE_TRACK1 + 2);
             click(d, ID_INITIATE_TRACK1 + 15);
             click(d, ID_INITIATE_TRACK1 + 2);
             click(d, ID_INITIATE_DONE);
         },
         joined({xferHead, {0xF2, 0x00, 0x00, 0x01, 0x80}, NOTE_TRACK}), "0    T:0   * TRK INIT - Trk Map:$8001  Start:0 *"},
        {"track initiate at a typed start", 4, 0, ID_CHOOSE_INITIATE,
         [](Hwnd d) {
             // The start comes before the map, and both are stored low byte first: 300 = 0x012C
             // gives 2C 01, and track 2 alone gives 02 00.
             click(d, ID_INITIATE_TRACK1 + 1);
             userEdit(windowFromId(d, ID_INITIATE_TARGET), "300");
             click(d, ID_INITIATE_DONE);
         },
         joined({xferHead, {0xF2, 0x2C, 0x01, 0x02, 0x00}, NOTE_TRACK}), "0    T:0   * TRK INIT - Trk Map:$0002  Start:300 *"},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes pile up across cases, so they are emptied here; otherwise the check for no
        // boxes at the end would see those of an earlier case.
        clearScriptedBoxes();
        setBeatsPerMeasure(c.beats);
        const size_t copies = metaCopyCount();  // the clipboard's, from earlier tests
        EditorState& e = open(0, NOTE_TRACK);
        select(e, c.line);
        insert(e, c.button, c.fill);
        EXPECT_TRUE(e.dirty);
        save(e);
        EXPECT_FALSE(e.dirty);
        EXPECT_EQ(trackBytes(0), c.saved);
        // Stricter than reaching END OF TRACK: scanWhole gives 0 only if the scan also stops
        // exactly at the track's used length, so stray bytes behind the end fail too.
        EXPECT_EQ(scanWhole(0), 0);
        const std::vector<std::string> l = listed(0);
        EXPECT_NE(std::find(l.begin(), l.end(), std::string(c.listedLine)), l.end()) << c.listedLine;
        EXPECT_EQ(withoutSeparators(lines(e)), withoutSeparators(l))
            << "the editor's lines are those of a fresh list of the saved track";
        EXPECT_TRUE(scriptedBoxes().empty()) << scriptedBoxes().front().text;
        // The copies can be counted only after the editor is closed and the pending messages are
        // handled. `e` must not be relied on from here; the next case opens the editor anew.
        closeAllEditors();
        pumpMessages();
        EXPECT_EQ(metaCopyCount(), copies) << "a closed editor leaves no data copy behind";
    }
}

// Every kind inserted into one track, saved, the song written: vrltool lists the track cleanly, line
// for line as a fresh list of the saved track.
TEST_F(InsertDialogs, EveryKindInOneTrackListsCleanlyInVrltool) {
    // One editor stays open for all the insertions and is saved once at the end, so each insertion
    // has to work on the unsaved result of those before it.
    EditorState& e = open(0, NOTE_TRACK);
    const std::vector<std::pair<uint16_t, std::function<void(Hwnd)>>> inserts = {
        {ID_CHOOSE_REST, [](Hwnd d) { spinTo(d, ID_INSERT_SPIN1, 2); click(d, ID_REST_DONE); }},
        {ID_CHOOSE_PROGRAM, [](Hwnd d) { spinTo(d, ID_INSERT_SPIN2, 16); click(d, ID_PROGRAM_DONE); }},
        {ID_CHOOSE_TEXT, [](Hwnd d) { userEdit(windowFromId(d, ID_TEXT_ENTRY), "abc"); click(d, ID_TEXT_DONE); }},
        {ID_CHOOSE_COMMAND, [](Hwnd d) { click(d, ID_COMMAND_VELOCITY); spinTo(d, ID_INSERT_SPIN4, 9); click(d, ID_COMMAND_DONE); }},
        {ID_CHOOSE_INITIATE, [](Hwnd d) { click(d, ID_INITIATE_TRACK1 + 4); click(d, ID_INITIATE_DONE); }},
        {ID_CHOOSE_GENERIC, [](Hwnd d) { click(d, ID_GENERIC_MARK); spinTo(d, ID_INSERT_SPIN1, 240); click(d, ID_GENERIC_DONE); }},
        {ID_CHOOSE_TRANSFER, [](Hwnd d) { userEdit(windowFromId(d, ID_TRANSFER_TARGET), "0"); click(d, ID_TRANSFER_DONE); }},
    };
    for (const auto& [button, fill] : inserts) {
        // After the last event before END OF TRACK, so that every kind lands behind the others.
        select(e, listCount(e.list) - 3);
        insert(e, button, fill);
    }
    save(e);
    for (const ScriptedBox& b : scriptedBoxes())
        EXPECT_EQ(b.kind, 'I') << b.text;  // selecting the text line shows its text
    EXPECT_EQ(scanWhole(0), 0);
    // mkdtemp overwrites the X's in place, so this has to be a writable array; afterwards it holds
    // the directory's real name.
    char dir[] = "/tmp/vrl-insert-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/inserted.VR";
    setSongFileName(file.c_str());
    songFile.saveAsMidi = false;
    ASSERT_EQ(saveSong(windowSongSink()), 0);
    const std::string out = std::string(dir) + "/out.txt", err = std::string(dir) + "/err.txt";
    // The paths are in single quotes for the shell. Standard output and errors go to separate
    // files, so that the listing can be compared line by line and the errors be required to be
    // empty.
    const std::string cmd = "'" VRL_BIN_DIR "/vrltool' list '" + file + "' 1 >'" + out + "' 2>'" + err + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream errors(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errors), {}), "");
    std::ifstream text(out);
    std::vector<std::string> got;
    for (std::string line; std::getline(text, line);) got.push_back(line);
    // vrltool prints a heading for the track and a single "-" where the editor's list has a
    // separator; otherwise the lines must agree.
    std::vector<std::string> want = {"Track 1"};
    for (const std::string& l : listed(0)) want.push_back(l == SEPARATOR_TEXT ? "-" : l);
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), "* PROGRAM CHANGE - Ch16 *"), got.end());
    std::filesystem::remove_all(dir);
}

// An insertion that must leave the track alone. `message` is the exact text of the one error box
// expected, or null when no box may appear; `fill` is null where the chooser opens no second
// dialog.
struct RefusalCase {
    const char* name;
    uint16_t button;
    std::function<void(Hwnd)> fill;
    const char* message;
};

TEST_F(InsertDialogs, RefusedFieldsInsertNothing) {
    const RefusalCase cases[] = {
        {"TBA opens nothing", ID_CHOOSE_TBA, nullptr, nullptr},
        {"chooser closed", ID_CHOOSE_CLOSE, nullptr, nullptr},
        {"cancel", ID_CHOOSE_REST, [](Hwnd d) { click(d, ID_INSERT_CANCEL); }, nullptr},
        {"timing 240 without the overflow mark", ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             spinTo(d, ID_INSERT_SPIN1, 240);
             click(d, ID_GENERIC_DONE);
         },
         "Timing of 240 permitted only for Overflow MPU Mark"},
        {"a note with one data byte", ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             // The box is on when the dialog opens, so this click turns it off. The status still
             // has its default of 128, a note off, which needs two data bytes.
             click(d, ID_GENERIC_TWO_DATA);
             click(d, ID_GENERIC_DONE);
         },
         "Status 128 takes 2 data bytes; please set \"Two data bytes\" to match"},
        {"an MPU mark the track cannot carry", ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             click(d, ID_GENERIC_MARK);
             // 0xFC is the END OF TRACK mark. Accepting it here would put an end in the middle of
             // the track.
             spinTo(d, ID_INSERT_SPIN3, 0xFC);
             click(d, ID_GENERIC_DONE);
         },
         "An MPU Mark is 248 (NO-OP; NULL TIME with Timing 240) or 249 (END MEASURE)"},
        {"running status with no event before", ID_CHOOSE_GENERIC,
         [](Hwnd d) {
             click(d, ID_GENERIC_RUNNING);
             click(d, ID_GENERIC_DONE);
         },
         "Running Status needs a channel event before the insertion point"},
        {"transfer target beyond the insertion point", ID_CHOOSE_TRANSFER,
         [](Hwnd d) {
             // A transfer may only go back to the insertion point or before it. At the start of
             // the track that leaves 0 as the sole valid target.
             userEdit(windowFromId(d, ID_TRANSFER_TARGET), "1");
             click(d, ID_TRANSFER_DONE);
         },
         "Target index must be in the range of 0 to 0, please..."},
        {"transfer target that is no number", ID_CHOOSE_TRANSFER,
         [](Hwnd d) {
             userEdit(windowFromId(d, ID_TRANSFER_TARGET), "x");
             click(d, ID_TRANSFER_DONE);
         },
         "Target index must be in the range of 0 to 0, please..."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearScriptedBoxes();
        EditorState& e = open(0, NOTE_TRACK);
        select(e, 0);
        const std::vector<std::string> before = lines(e);
        insert(e, c.button, c.fill);
        EXPECT_EQ(lines(e), before);
        EXPECT_FALSE(e.dirty);
        const std::vector<ScriptedBox> boxes = scriptedBoxes();
        if (c.message) {
            // An ASSERT rather than an EXPECT, because the next lines read boxes[0] and must not
            // run on an empty list.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].kind, 'E');
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        if (c.button == ID_CHOOSE_TBA || c.button == ID_CHOOSE_CLOSE) {
            // insert() clears modalsRun before it presses the button, so this holds the dialogs of
            // this one insertion: the chooser and nothing after it.
            EXPECT_EQ(installHeadlessBackend().modalsRun, std::vector<uint16_t>{DLG_INSERT_CHOOSER});
        }
        closeAllEditors();
        pumpMessages();
    }
}

// Played, an XFER inserted after a note line jumps to the typed target: the selected line's
// length counts, not the two bytes of an END MEASURE.
TEST_F(InsertDialogs, TransferAfterANoteLineJumpsToTheTypedTarget) {
    // Three note ons in running status, at indices 0, 4 and 7, with END OF TRACK at 10. All have
    // velocity 0x40, so each one played counts as a key.
    const Bytes notes = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3D, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFC};
    changeSongFlags(SONG_NO_MEASURE_CHECK, true);
    EditorState& e = open(0, notes);
    const int32_t line = lineStarting(e, "4    T:16  C#3/61");
    ASSERT_GT(line, 0);
    select(e, line);
    insert(e, ID_CHOOSE_TRANSFER, [](Hwnd d) {
        userEdit(windowFromId(d, ID_TRANSFER_TARGET), "4");
        spinTo(d, ID_INSERT_SPIN1, 1);
        click(d, ID_TRANSFER_DONE);
    });
    // The selected event starts at 4 and is three bytes long, so the transfer has to land at index
    // 7, on the line right after it.
    EXPECT_EQ(lineStarting(e, "7    T:0   * XFER to 4; 1 repeat(s) *"), line + 1);
    save(e);
    // The offset runs from the FF at index 7 + 7 = 14 back to the target: 14 - 4 = 10 = 0x0A,
    // followed by the repeat count 01. Unlike after a program change, the next note stays in
    // running status.
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x10, 0x3D, 0x40, 0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B,
                                   0xFF, 0xF1, 0x0A, 0x00, 0x01, 0xF7, 0x10, 0x3E, 0x40, 0x00, 0xFC}));
    closeAllEditors();
    {
        // The lock is needed because the sent buffers are shared. Without the clearing, the notes
        // sent while editing would be counted among the played keys.
        std::lock_guard<std::mutex> lock(sent.mutex);
        sent.buffers.clear();  // what Send Event sent while the line was selected
    }
    setActiveTracks(0x0001);
    ASSERT_TRUE(playToEnd());
    std::vector<int> keys;
    for (const SentMessage& m : channelMessages())  // running status: key and velocity pairs after the status
        if ((m.bytes[0] & 0xF0) == 0x90)
            for (size_t i = 1; i + 1 < m.bytes.size(); i += 2) keys.push_back(m.bytes[i]);
    // Keys 60 and 61 play, the transfer jumps back to index 4 once and 61 sounds again, then
    // playing goes on to 62. A jump to a wrong index would change this sequence.
    EXPECT_EQ(keys, (std::vector<int>{60, 61, 61, 62}));
    EXPECT_TRUE(scriptedBoxes().empty());
}

// A running-status event put at the start of a section takes the status in force there, which lies
// before the section.
TEST_F(InsertDialogs, RunningStatusAtASectionsStart) {
    // The END MEASURE takes indices 7 and 8, so the second section starts at 9 with a note that
    // has no status of its own. The 90 it uses is at index 1, outside the section.
    const Bytes t = {0x00, 0x90, 0x3C, 0x40, 0x78, 0x3C, 0x00, 0x00, 0xF9, 0x10, 0x3E, 0x40, 0x00, 0xFC};
    setTrack(0, t);
    ASSERT_EQ(scanWhole(0), 0);  // the track's status, as positioning at the section leaves it
    // Set by hand in place of a search for the measure: the editor is to start at the first byte
    // after END MEASURE.
    located.index[0] = 9;
    openTrackEditor(0, 1, 9999, appWindows.main);
    pumpMessages();
    EditorState& e = editors[0];
    ASSERT_NE(e.window, 0u) << (scriptedBoxes().empty() ? "" : scriptedBoxes()[0].text);
    ASSERT_EQ(e.sectionStart, 9);
    select(e, 0);
    insert(e, ID_CHOOSE_GENERIC, [](Hwnd d) {
        spinTo(d, ID_INSERT_SPIN1, 5);
        click(d, ID_GENERIC_RUNNING);
        spinTo(d, ID_INSERT_SPIN3, 63);
        spinTo(d, ID_INSERT_SPIN4, 50);
        click(d, ID_GENERIC_DONE);
    });
    EXPECT_TRUE(scriptedBoxes().empty());
    save(e);
    // The new event, 05 3F 32, goes in at index 9 without a status. The bytes before the section
    // must be unchanged, which shows that Save puts the section back in its place.
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x78, 0x3C, 0x00, 0x00, 0xF9, 0x05, 0x3F, 0x32, 0x10,
                                   0x3E, 0x40, 0x00, 0xFC}));
    EXPECT_EQ(scanWhole(0), 0);
}

TEST_F(InsertDialogs, DialogsOpenWithTheirLimitsAndDefaults) {
    EditorState& e = open(0, NOTE_TRACK);
    select(e, 0);
    struct Seen {
        int32_t low, high, value;
        bool enabled;
    };
    std::vector<std::vector<Seen>> seen;
    // Notes the state of the spin fields as the dialog opens, then cancels, so the track stays the
    // same for the next dialog. Fields a dialog lacks are skipped, so an entry's position counts
    // the fields present and is not tied to an id.
    auto look = [&seen](Hwnd d) {
        std::vector<Seen> s;
        for (uint16_t id = ID_INSERT_SPIN1; id <= ID_INSERT_SPIN4; ++id) {
            WindowRecord* r = windowRecord(windowFromId(d, id));
            if (r) s.push_back({r->control.spinLow, r->control.spinHigh, r->control.spinValue, r->enabled});
        }
        seen.push_back(s);
        click(d, ID_INSERT_CANCEL);
    };
    // The order here fixes the indices below: seen[0] is transfer, seen[1] program, seen[2]
    // generic and seen[3] command.
    for (uint16_t b : {ID_CHOOSE_TRANSFER, ID_CHOOSE_PROGRAM, ID_CHOOSE_GENERIC, ID_CHOOSE_COMMAND}) insert(e, b, look);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].size(), 1u);
    EXPECT_EQ(seen[0][0].low, 1);
    EXPECT_EQ(seen[0][0].high, 254);
    EXPECT_EQ(seen[0][0].value, 1) << "0 lies below the range: the lower limit";
    EXPECT_EQ(seen[1][1].value, 1);
    EXPECT_EQ(seen[1][1].high, 16);
    ASSERT_EQ(seen[2].size(), 4u);
    EXPECT_EQ(seen[2][1].value, 128);
    EXPECT_TRUE(seen[2][3].enabled) << "Two data bytes is on when the dialog opens";
    ASSERT_EQ(seen[3].size(), 4u);
    EXPECT_EQ(seen[3][2].low, -36);
    EXPECT_EQ(seen[3][3].high, 50);
    for (const Seen& s : seen[3]) EXPECT_FALSE(s.enabled) << "no command type chosen yet";
}

}  // namespace
}  // namespace vrl::test

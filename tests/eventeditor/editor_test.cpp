#include <gtest/gtest.h>

#include <map>
#include <random>

#include "devlink/engine_sink.h"
#include "dialogs/window_song_sink.h"
#include "eventeditor/event_list.h"
#include "eventeditor/track_writer.h"
#include "sequencer/playback.h"
#include "songfiles/song_file.h"
#include "tests/eventeditor/editor_fixture.h"
#include "ui/timers.h"

namespace vrl::test {
namespace {

using Bytes = std::vector<uint8_t>;
// The list text of a separator line is this single character.
const std::string SEP = "\x07";

// n note-ons from index 0: the first with its status byte, the rest in running status; then END OF TRACK.
// Lines: 0 separator, 1 header, 2 separator, 3 .. n + 2 the notes, a separator, END OF TRACK.
Bytes runningNotes(int n) {
    Bytes t = {0x00, 0x90, 40, 0x40};
    // The note cycles through 40 to 119, below 0x80, so it reads as a data byte and running status
    // holds. The track is 4 + 3 * (n - 1) + 2 = 3n + 3 bytes long.
    for (int i = 1; i < n; ++i) t.insert(t.end(), {0x00, static_cast<uint8_t>(40 + i % 80), 0x40});
    t.insert(t.end(), {0x00, 0xFC});
    return t;
}

class Editor : public EditorFixture {};

TEST_F(Editor, OpensWholeTrackWithItsLines) {
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC});
    std::strcpy(songFile.fileName, "SONG.VR");
    const Hwnd dlg = open(0);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(lines(0), (std::vector<std::string>{SEP, "* NOTE ON - Ch1 *", SEP, "0    T:0   C3/60  V64",
                                                  "4    T:16  C3/60  V0", SEP, "7    T:0   * END OF TRACK *"}));
    EXPECT_EQ(windowText(dlg), "Track Editor - SONG.VR: Trk 1 (            )  Chn 0");
    EXPECT_EQ(openEditorMask(), 0x0001);
    // The events start at 0, 4 and 7 and the END OF TRACK takes two bytes, so the working length
    // is 9. The second note is one byte shorter because it runs on the first one's status.
    EXPECT_EQ(editors[0].workingLength, 9);
    // A second open brings the same editor forward.
    open(0);
    EXPECT_EQ(editors[0].window, dlg);
    // A SysEx track opens nothing.
    setTrack(1, {0xF0, 0x41, 0xF7, 0x00, 0xFC});
    EXPECT_EQ(open(1), 0u);
    EXPECT_EQ(lastBoxText(), "This track contains SysEx data");
    EXPECT_EQ(openEditorMask(), 0x0001);
}

TEST_F(Editor, SixteenEditorsAtOnceEachWithItsOwnList) {
    for (int t = 0; t < 16; ++t) {
        setTrack(t, {0x00, 0x90, static_cast<uint8_t>(40 + t), 0x40, 0x00, 0xFC});
        ASSERT_NE(open(t), 0u) << t;
    }
    EXPECT_EQ(openEditorMask(), 0xFFFF);
    for (int t = 0; t < 16; ++t) {
        const std::string note = noteName(static_cast<uint8_t>(40 + t), true);
        // Eleven is the width of the index and time columns, "0    T:0   "; the comparison stops
        // after the note name, which differs from track to track.
        EXPECT_EQ(lines(t)[3].substr(0, 11 + note.size()), "0    T:0   " + note) << t;
    }
    // An edit in one leaves the others as they are.
    select(7, 3);
    press(7, ID_EDIT_DELETE);
    press(7, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(7), (Bytes{0x00, 0xFC}));
    EXPECT_EQ(trackBytes(8), (Bytes{0x00, 0x90, 48, 0x40, 0x00, 0xFC}));
    // Separator, header, separator, note, separator and END OF TRACK make six lines; the deletion
    // in editor 7 must not shorten this list.
    EXPECT_EQ(editors[8].lineCount, 6);
}

// Track bytes that Save must write back exactly as they were read.
TEST_F(Editor, SaveWritesUneditedTracksBackByteForByte) {
    // The last 0xFF is the length, held in one byte, so 255 is the longest data such an event can
    // carry. The data are letters, which can't be mistaken for status bytes.
    Bytes longMeta = {0x00, 0xFF, 0x01, 0xFF};
    for (int i = 0; i < 255; ++i) longMeta.push_back(static_cast<uint8_t>('a' + i % 26));
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"notes and running status", {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC}},
        {"null time, measure end",
         {0xF8, 0xF8, 0x10, 0x90, 0x3C, 0x40, 0x00, 0xF9, 0x05, 0xC0, 0x05, 0x00, 0xFC}},
        {"old-style xfer", {0x00, 0x90, 0x3C, 0x40, 0xFF, 0xF1, 0x05, 0x00, 0x02, 0x99, 0x00, 0xFC}},
        {"new-style commands",
         {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF3, 0x40, 0x00, 0xF4, 0xF7, 0x00, 0xFF, 0x7F, 0x09, 0x00,
          0x0A, 0x1B, 0xFF, 0xF1, 0x14, 0x00, 0x03, 0xF7, 0x00, 0xFC}},
        {"running status after a meta event",
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x05, 0x3C, 0x00, 0x00, 0xFC}},
        {"a bare mark of no known kind ends the list, not the track",
         {0x00, 0x90, 0x3C, 0x40, 0xFA, 0x00, 0x3C, 0x00, 0x00, 0xFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setTrack(2, c.bytes);
        open(2);
        press(2, ID_EDIT_SAVE);
        EXPECT_EQ(trackBytes(2), c.bytes);
        // A second Save starts from the state the first one left behind, so a length or status
        // byte changed while saving would show up here.
        press(2, ID_EDIT_SAVE);
        EXPECT_EQ(trackBytes(2), c.bytes) << "second save";
        // Without this the next case's open would bring the old editor forward, still holding the
        // previous case's records.
        closeAllEditors();
    }
    // A meta event of 255 data bytes is held whole, though its line shows the scanner's 250.
    Bytes track = longMeta;
    track.insert(track.end(), {0x00, 0xFC});
    setTrack(3, track);
    open(3);
    EXPECT_EQ(lines(3)[1], "0    T:0   * META EVENT X'01' Length:250 *");
    press(3, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(3), track);
    EXPECT_EQ(editors[3].workingLength, static_cast<int32_t>(track.size()));
}

TEST_F(Editor, AListThatRefusesLinesMakesTheEditorTooBig) {
    const Bytes t = runningNotes(20);
    setTrack(0, t);
    // The limit applies to lists created while it is set, so it must be in place before open and
    // is taken off straight after it.
    setDefaultListItemLimit(10);
    open(0);
    setDefaultListItemLimit(0);
    EXPECT_TRUE(editors[0].tooBig);
    EXPECT_EQ(lastBoxText(), "Track 1 is too big; use Song Editor to mark a smaller section");
    // The list stops at 10 lines while the records number 25: 20 notes, three lines before them
    // and two after. List and records disagree from here on, which is why Save has to refuse to
    // write.
    EXPECT_EQ(listCount(list(0)), 10);
    EXPECT_EQ(editors[0].lineCount, 25) << "every record is still stored";
    // Save acts as Done: nothing written, the editor closes.
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(editors[0].window, 0u);
    EXPECT_EQ(trackBytes(0), t);
}

TEST_F(Editor, TheMainWindowHearsOfOpenSaveAndClose) {
    setTrack(0, runningNotes(3));
    open(0);
    press(0, ID_EDIT_SAVE);
    // Cleared by hand so that Done closes without putting its question about changed data.
    editors[0].dirty = false;
    press(0, ID_EDIT_DONE);
    // In order: open asks for the numbers, Save for the content, although nothing was edited, and
    // closing for both at once.
    EXPECT_EQ(redraws(), (std::vector<uint32_t>{REDRAW_NUMBERS, REDRAW_CONTENT, REDRAW_NUMBERS | REDRAW_CONTENT}));
}

TEST_F(Editor, SelectionDrivesTheDetailPanel) {
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC});
    open(0);
    // Line 0 of a whole track: the insertion point before the first event.
    clearRecordedBeeps();
    // On this line the panel offers commands that act from a position, such as Insert; Delete
    // stays off because there is no event to remove.
    select(0, 0);
    EXPECT_TRUE(enabled(0, ID_EDIT_INSERT));
    EXPECT_TRUE(enabled(0, ID_EDIT_MARK_TO_END));
    EXPECT_FALSE(enabled(0, ID_EDIT_PASTE)) << "empty clipboard";
    EXPECT_FALSE(enabled(0, ID_EDIT_DELETE));
    ASSERT_FALSE(recordedBeeps().empty());
    EXPECT_EQ(recordedBeeps().back().frequency, 700u);
    // A header line: refused and deselected.
    select(0, 1);
    pumpMessages();
    EXPECT_FALSE(enabled(0, ID_EDIT_TIMING));
    // Looked at after the message queue has run, so a deselection that arrives by message has
    // taken place too.
    EXPECT_EQ(listSelection(list(0)), LIT_NONE);
    // A note: its fields in the spins, its labels.
    watchSends();
    select(0, 3);
    EXPECT_TRUE(enabled(0, ID_EDIT_TIMING));
    EXPECT_EQ(spinValue(windowFromId(editors[0].window, ID_EDIT_DATA1)), 60);
    EXPECT_EQ(spinValue(windowFromId(editors[0].window, ID_EDIT_DATA2)), 64);
    EXPECT_EQ(itemText(editors[0].window, ID_EDIT_LABEL_DATA1), "Note: C3");
    EXPECT_EQ(itemText(editors[0].window, ID_EDIT_LABEL_DATA2), "Velocity");
    // Send Event with Auto NoteOff: the note on now, its note off from a timer, the window thread free.
    EXPECT_EQ(sent(), "cmd D7 90 3C 40 |");
    // The note off waits for the editor's timer (175 ms), not in the window thread.
    send(editors[0].window, WM_TIMER, 1);
    // The timer message is sent directly, so the test needn't wait. Reading sent() also empties
    // the record: the note on from the previous check isn't in this string.
    EXPECT_EQ(sent(), "cmd D7 90 3C 00 |");
    // With Auto NoteOff off, only the note on goes.
    press(0, ID_EDIT_AUTO_NOTE_OFF);
    select(0, 4);
    select(0, 3);
    send(editors[0].window, WM_TIMER, 1);
    EXPECT_EQ(sent(), "cmd D7 90 3C 00 | cmd D7 90 3C 40 |");
    // A spin edit changes the record and its line.
    userSpin(windowFromId(editors[0].window, ID_EDIT_DATA1), 62);
    // The spin changes the note alone: the index, the time and the velocity in the line stay as
    // they were.
    EXPECT_EQ(lines(0)[3], "0    T:0   D3/62  V64");
    EXPECT_EQ(itemText(editors[0].window, ID_EDIT_LABEL_DATA1), "Note: D3");
    EXPECT_TRUE(editors[0].dirty);
}

TEST_F(Editor, SharedCheckBoxesStayEqualInEveryEditor) {
    setTrack(0, runningNotes(2));
    setTrack(1, runningNotes(2));
    open(0);
    open(1);
    press(0, ID_EDIT_MOVE_BANNER);
    EXPECT_TRUE(editorShared.moveBanner);
    EXPECT_EQ(queryCheck(editors[1].window, ID_EDIT_MOVE_BANNER), 1);
    // Step-play on: this editor's Auto NoteOff goes on too.
    press(1, ID_EDIT_AUTO_NOTE_OFF);
    // Auto NoteOff starts on, so one press turns it off; this must hold first, or the check after
    // Step-play would prove nothing.
    ASSERT_FALSE(editors[1].autoNoteOff);
    press(1, ID_EDIT_STEP_PLAY);
    EXPECT_TRUE(editorShared.stepPlay);
    EXPECT_TRUE(editors[1].autoNoteOff);
    EXPECT_EQ(queryCheck(editors[1].window, ID_EDIT_AUTO_NOTE_OFF), 1);
    EXPECT_EQ(queryCheck(editors[0].window, ID_EDIT_STEP_PLAY), 1);
    // Send Event belongs to one editor.
    press(0, ID_EDIT_SEND_EVENT);
    EXPECT_FALSE(editors[0].sendEvent);
    EXPECT_TRUE(editors[1].sendEvent);
    // Pressed in editor 0 although editor 1 turned it on: the state is shared, so either editor
    // can end it.
    press(0, ID_EDIT_STEP_PLAY);
    EXPECT_FALSE(editorShared.stepPlay);
    EXPECT_EQ(queryCheck(editors[1].window, ID_EDIT_STEP_PLAY), 0);
}

TEST_F(Editor, StartBlockCompletesBlocksBothWays) {
    setTrack(0, runningNotes(30));
    open(0);
    const struct {
        int32_t click;
        int32_t first, last;
    } cases[] = {{4, 4, 10}, {20, 10, 20}};
    for (const auto& c : cases) {
        select(0, 10);
        press(0, ID_EDIT_START_BLOCK);
        EXPECT_EQ(itemText(editors[0].window, ID_EDIT_START_BLOCK), "\x1FSTRT BLK\x1F");
        addToSelection(0, c.click);
        EXPECT_EQ(editors[0].firstSelected, c.first);
        // blockEnd is exclusive, one past the last selected line: the block 4 to 10 ends at 11.
        EXPECT_EQ(editors[0].blockEnd, c.last + 1);
        EXPECT_EQ(listSelection(list(0)), c.first);
        EXPECT_EQ(listLastSelection(list(0)), c.last);
        // The label is back to normal, so the block is complete and the next case can begin a new
        // one in the same editor.
        EXPECT_EQ(itemText(editors[0].window, ID_EDIT_START_BLOCK), "Start Block");
    }
}

TEST_F(Editor, ModifyKeepsNotesAndVelocitiesInRange) {
    // Notes 125, 60, 3; velocities 100, 0 (a note off), 5.
    setTrack(0, {0x00, 0x90, 125, 100, 0x00, 60, 0x00, 0x00, 3, 5, 0x00, 0xFC});
    const struct {
        int8_t transpose, velocity;
        bool leveling;
        uint8_t n1, v1, n2, v2, n3, v3;
    } cases[] = {
        {5, 0, false, 127, 100, 65, 0, 8, 5},
        {0, -10, true, 125, 54, 60, 0, 3, 54},
        {-70, -100, false, 55, 1, 0, 0, 0, 1},
    };
    // Case 1: 125 + 5 stops at 127. Case 2: with leveling the old velocity doesn't count, and 100
    // and 5 both become 54. Case 3: 60 - 70 and 3 - 70 stop at 0, while 100 - 100 and 5 - 100 stop
    // at 1, because a note on with velocity 0 means note off. For the same reason a velocity that
    // is 0 already stays 0.
    for (const auto& c : cases) {
        setTranspose(c.transpose);
        setVelocityAdjust(c.velocity);
        setSongFlags(c.leveling ? SONG_VELOCITY_LEVELING : 0);
        // Modify isn't saved here, so the track bytes stay as set above and each case starts from
        // the same three notes.
        open(0);
        select(0, 3);
        addToSelection(0, 5);
        press(0, ID_EDIT_MODIFY);
        const auto& ev = editors[0].events;
        EXPECT_EQ(ev[3].data1, c.n1);
        EXPECT_EQ(ev[3].data2, c.v1);
        EXPECT_EQ(ev[4].data1, c.n2);
        EXPECT_EQ(ev[4].data2, c.v2);
        EXPECT_EQ(ev[5].data1, c.n3);
        EXPECT_EQ(ev[5].data2, c.v3);
        EXPECT_TRUE(editors[0].dirty);
        editors[0].dirty = false;
        closeAllEditors();
    }
    // These settings belong to the song and not to the editor, so closing the editors doesn't undo
    // them.
    setTranspose(0);
    setVelocityAdjust(0);
    setSongFlags(0);
}

TEST_F(Editor, ModifyCarriesQuantizeResultsOf240AndMoreWhole) {
    // Timebase 120, grid 1/4: a delay of 200 quantizes to 240 (the next beat).
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 200, 0x3C, 0x00, 0x00, 0xFC});
    setQuantize(1);
    open(0);
    select(0, 4);
    press(0, ID_EDIT_MODIFY);
    EXPECT_EQ(editors[0].events[4].delay, 240);
    // A delay of 240 doesn't fit into the event's one delay byte: it takes an 0xF8 for the 240
    // ticks and a delay byte of 0 for the rest. The track grows from 9 to 10 bytes.
    EXPECT_EQ(editors[0].workingLength, 10);
    EXPECT_EQ(lines(0)[4], "4    T:240 C3/60  V0");
    EXPECT_EQ(lines(0).back(), "8    T:0   * END OF TRACK *") << "the indexes after it moved";
    press(0, ID_EDIT_SAVE);
    setQuantize(0);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0xF8, 0x00, 0x3C, 0x00, 0x00, 0xFC}));
    EXPECT_EQ(scanTrack(0), "");
}

TEST_F(Editor, DeleteGivesTheNextEventItsStatus) {
    setTrack(0, {0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFC});
    open(0);
    // sep, PGM header, sep, pgm, sep, NOTE header, note 3, running note 7, sep, end
    ASSERT_EQ(lines(0)[5], "* NOTE ON - Ch1 *");
    select(0, 6);
    press(0, ID_EDIT_DELETE);
    EXPECT_EQ(lines(0), (std::vector<std::string>{SEP, "* PROGRAM CHANGE - Ch1 *", SEP, "0    T:0   Pgm:5 ", SEP,
                                                  "* NOTE ON - Ch1 *", "3    T:16  D3/62  V64", SEP,
                                                  "7    T:0   * END OF TRACK *"}));
    // The 12 bytes lose the four of the deleted note and gain one, the status byte the next note
    // now needs: 12 - 4 + 1 = 9. Without it that note would be read as a program change, the
    // status before it.
    EXPECT_EQ(editors[0].workingLength, 9);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0xC0, 0x05, 0x10, 0x90, 0x3E, 0x40, 0x00, 0xFC}));
    EXPECT_EQ(scanTrack(0), "");
}

TEST_F(Editor, PasteRepairsRunningStatusOnBothSides) {
    // Track 0: note on C3 (own status), then running-status D3. Track 1: a controller, then running.
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFC});
    setTrack(1, {0x00, 0xB0, 0x07, 0x64, 0x05, 0x0A, 0x40, 0x00, 0xFC});
    open(0);
    open(1);
    // Copy the running-status pan controller of track 1 and paste it between the notes of track 0.
    select(1, 4);
    press(1, ID_EDIT_COPY);
    ASSERT_EQ(editorShared.clipboard.clipboardTotal, 3);
    select(0, 3);
    press(0, ID_EDIT_PASTE);
    // The inserted headers get their separator lines, as in a list built from the saved track.
    EXPECT_EQ(lines(0), (std::vector<std::string>{SEP, "* NOTE ON - Ch1 *", SEP, "0    T:0   C3/60  V64", SEP,
                                                  "* CONTROLLER CHANGE - Ch1 *", "4    T:5   PanPot: 64 ", SEP,
                                                  "* NOTE ON - Ch1 *", "8    T:16  D3/62  V64", SEP,
                                                  "12   T:0   * END OF TRACK *"}));
    EXPECT_EQ(editors[0].workingLength, 14);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x05, 0xB0, 0x0A, 0x40, 0x10, 0x90, 0x3E, 0x40, 0x00,
                                    0xFC}));
    EXPECT_EQ(scanTrack(0), "");
    EventList fresh;
    ASSERT_EQ(buildEventList(0, 0, 0, 9999, fresh), 0);
    EXPECT_EQ(lines(0), fresh.lines);
}

// Six notes (indexes 0, 4, 7, 10, 13, 16), then an XFER at 19 back to index 0 and one at 32 back to 16.
Bytes xferTrack() {
    Bytes t = runningNotes(6);
    // Drops the END OF TRACK, so the first XFER starts at 19.
    t.resize(t.size() - 2);
    // The distance counts back from the 0xFF 0xF1 pair, seven bytes into the event: 19 + 7 - 26 =
    // 0.
    t.insert(t.end(), {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, 26, 0x00, 0x01, 0xF7});
    // This event starts at 32, so 32 + 7 - 23 = 16, the start of the last note.
    t.insert(t.end(), {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, 23, 0x00, 0x01, 0xF7});
    t.insert(t.end(), {0x00, 0xFC});
    return t;
}

// A distance must change by the number of bytes added or removed between the jump and its target,
// and by nothing when both lie on the same side of the edit. The expected values are written as
// the old distance and its change, such as 26 - 6 for two notes of three bytes each.
TEST_F(Editor, JumpsAfterTheEditPointFollowEveryEdit) {
    const struct {
        const char* what;
        bool paste;
        int32_t from, to;  // block to delete, or the line to paste after
        uint16_t w1, w2;
    } cases[] = {
        // Lines: 0 sep, 1 hdr, 2 sep, 3..8 notes, 9 and 10 the XFERs, 11 sep, 12 end.
        {"paste a note after the third: a target after the paste point stays", true, 5, 5, 26 + 3, 23},
        {"paste before the first event", true, 0, 0, 26, 23},
        {"delete two notes", false, 4, 5, 26 - 6, 23},
        {"delete the first note: the next one gets its status byte", false, 3, 3, 26 - 4 + 1, 23},
        {"delete a target: the jump lands on the place of the deletion", false, 8, 8, 26 - 3, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setTrack(0, xferTrack());
        open(0);
        if (c.paste) {
            select(0, 8);
            press(0, ID_EDIT_COPY);
            select(0, c.from);
            press(0, ID_EDIT_PASTE);
        } else {
            select(0, c.from);
            addToSelection(0, c.to);
            press(0, ID_EDIT_DELETE);
        }
        press(0, ID_EDIT_SAVE);
        // Besides the distances, the scan checks that each jump lands on the start of an event.
        EXPECT_EQ(scanTrack(0), "");
        std::vector<uint16_t> distances;
        for (const EventRecord& r : editors[0].events)
            if ((r.flags & EV_TRACK_COMMAND) && r.status == CMD_XFER) distances.push_back(r.argument);
        EXPECT_EQ(distances, (std::vector<uint16_t>{c.w1, c.w2}));
        closeAllEditors();
    }
}

// The skip flag of an XFER insertion belongs to that insertion alone; deleting a block that ends
// with an XFER still corrects the jumps after it.
TEST_F(Editor, NoJumpCorrectionIsSkippedForAnotherOperation) {
    setTrack(0, xferTrack());
    setTrack(1, xferTrack());
    open(0);
    open(1);
    editorShared.skipNextTransferAdjust = true;  // as an insert dialog sets it for its XFER
    select(1, 4);
    press(1, ID_EDIT_DELETE);
    EXPECT_EQ(editors[1].events[8].argument, 26 - 3) << "another editor's deletion corrects its jumps";
    EXPECT_FALSE(editorShared.skipNextTransferAdjust);
    // Lines 8 (the note at 16) and 9 (the first XFER): the second XFER's target goes with the block.
    select(0, 8);
    addToSelection(0, 9);
    press(0, ID_EDIT_DELETE);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(scanTrack(0), "");
    // The block took 3 + 13 = 16 bytes, so the remaining XFER now starts at 16, where its target
    // was. A distance of 7 leads from its 0xFF 0xF1 pair to its own first byte.
    EXPECT_EQ(editors[0].events[8].argument, 23 - 16) << "the jump lands where the block was";
    // A deletion before both the jump and its target moves them together.
    select(0, 4);
    press(0, ID_EDIT_DELETE);
    EXPECT_EQ(editors[0].events[7].argument, 7);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(scanTrack(0), "");
}

TEST_F(Editor, SaveThatWouldOverrunLeavesTheTrack) {
    int32_t sizes[16];
    // Smaller buffers than the rest of the suite uses, so that a paste of moderate size can
    // outgrow one.
    for (int32_t& s : sizes) s = TRACK_SIZE_MIN;
    freeTrackBuffers();
    ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    // The track is 963 bytes long. The block copied below is 38 notes, 4 + 37 * 3 = 115 bytes, so
    // Save would have to write 1078.
    const Bytes t = runningNotes(320);
    setTrack(0, t);
    open(0);
    select(0, 3);
    addToSelection(0, 40);
    press(0, ID_EDIT_COPY);
    select(0, 3);
    press(0, ID_EDIT_PASTE);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(lastBoxText(), "Track overrun");
    // The refusal must come before any byte is written: the old track is still complete.
    EXPECT_EQ(trackBytes(0), t);
    freeTrackBuffers();
    // The suite's set-up runs once, before its first test, so the large buffers have to be put
    // back here for the tests that follow.
    SetUpTestSuite();
}

// The tail behind a section may begin in running status: when the section ends with another status,
// Save gives that event its status byte.
TEST_F(Editor, TheTailKeepsItsRunningStatusRight) {
    setTrack(0, {0x00, 0xC0, 0x05, 0x00, 0xFC});
    setTrack(1, {0x00, 0x90, 0x3C, 0x40, 0x78, 0xF9, 0x00, 0x3E, 0x40, 0x78, 0xF9, 0x00, 0xFC});
    open(0);
    select(0, 3);
    press(0, ID_EDIT_COPY);
    open(1, 0, 0, 1);
    // The tail begins with 00 3E 40, a note that takes its status from the 0x90 in the section
    // before it. The program change pasted below would become its status instead.
    ASSERT_EQ(editors[1].sectionTail, (Bytes{0x00, 0x3E, 0x40, 0x78, 0xF9, 0x00, 0xFC}));
    select(1, 3);
    press(1, ID_EDIT_PASTE);
    press(1, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(1), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0xC0, 0x05, 0x78, 0xF9, 0x00, 0x90, 0x3E, 0x40, 0x78,
                                    0xF9, 0x00, 0xFC}));
    // The working length includes the tail: 13 bytes, plus 3 for the program change, plus 1 for
    // the status byte given to the tail, make 17.
    EXPECT_EQ(editors[1].workingLength, song.usedLength[1]);
    EXPECT_EQ(scanTrack(1), "");
    // Saved again, nothing more changes.
    press(1, ID_EDIT_SAVE);
    EXPECT_EQ(song.usedLength[1], 17);
}

TEST_F(Editor, EditorsOnSectionsKeepTheirOwnTails) {
    // Two measures per track (4/4, 120 ticks a beat: 480 a measure).
    auto twoMeasures = [](uint8_t note) {
        return Bytes{0x00, 0x90, note, 0x40, 0x78, note, 0x00, 0x78, 0xF9,
                     0x00, note, 0x40, 0x78, note, 0x00, 0x78, 0xF9, 0x00, 0xFC};
    };
    // The two tracks differ in their note numbers, so a tail saved into the wrong track would be
    // seen at once.
    setTrack(4, twoMeasures(60));
    setTrack(5, twoMeasures(70));
    open(4, 0, 0, 1);
    open(5, 0, 0, 1);
    EXPECT_EQ(editors[4].sectionTail, (Bytes{0x00, 60, 0x40, 0x78, 60, 0x00, 0x78, 0xF9, 0x00, 0xFC}));
    EXPECT_EQ(editors[5].sectionTail, (Bytes{0x00, 70, 0x40, 0x78, 70, 0x00, 0x78, 0xF9, 0x00, 0xFC}));
    select(4, 3);
    userSpin(windowFromId(editors[4].window, ID_EDIT_DATA2), 100);
    // Both editors were open before either is saved; a tail kept in one common place would by now
    // hold the notes of track 5.
    press(4, ID_EDIT_SAVE);
    press(5, ID_EDIT_SAVE);
    Bytes t4 = twoMeasures(60);
    // Byte 3 is the velocity of the first note, the one value edited; everything else, tail
    // included, must come back unchanged.
    t4[3] = 100;
    EXPECT_EQ(trackBytes(4), t4);
    EXPECT_EQ(trackBytes(5), twoMeasures(70));
}

TEST_F(Editor, ClearTrackReplacesTheTrackOnlyWhenSaved) {
    const Bytes t = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC};
    setTrack(0, t);
    open(0);
    press(0, ID_EDIT_CLEAR_TRACK);
    EXPECT_EQ(lines(0), (std::vector<std::string>{SEP, "0    T:0   * END OF TRACK *"}));
    clearScriptedBoxes();
    press(0, ID_EDIT_DONE);
    EXPECT_TRUE(scriptedBoxes().empty());
    EXPECT_EQ(editors[0].window, 0u);
    EXPECT_EQ(trackBytes(0), t);
    open(0);
    press(0, ID_EDIT_CLEAR_TRACK);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0xFC}));
    // On a section too, the entire track goes: its bytes and its used length agree.
    press(0, ID_EDIT_DONE);
    const Bytes two = {0x00, 0x90, 60, 0x40, 0x78, 0xF9, 0x00, 61, 0x40, 0x78, 0xF9, 0x00, 0xFC};
    setTrack(0, two);
    open(0, 6, 1, 1);
    ASSERT_EQ(editors[0].sectionStart, 6);
    press(0, ID_EDIT_CLEAR_TRACK);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), (Bytes{0x00, 0xFC}));
    EXPECT_EQ(scanTrack(0), "");
}

TEST_F(Editor, DoneWithChangesAsksFirst) {
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC});
    open(0);
    select(0, 3);
    press(0, ID_EDIT_DELETE);
    scriptAnswer(MB_RESULT_NO);
    press(0, ID_EDIT_DONE);
    EXPECT_EQ(lastBoxText(), "Track data has changed; Quit anyway?");
    EXPECT_NE(editors[0].window, 0u);
    EXPECT_TRUE(editorsUnsaved());
    // The scripted No served the first Done; this one runs without a scripted answer, and the
    // editor closes.
    press(0, ID_EDIT_DONE);
    EXPECT_EQ(editors[0].window, 0u);
    EXPECT_EQ(openEditorMask(), 0);
    EXPECT_EQ(metaCopyCount(), 0u);
}

TEST_F(Editor, ClipboardWindowShowsTheCopiedLines) {
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFC});
    setTrack(1, runningNotes(2));
    open(0);
    open(1);
    select(0, 3);
    addToSelection(0, 4);
    press(0, ID_EDIT_COPY);
    const Hwnd clip = editorShared.clipboardWindow;
    ASSERT_NE(clip, 0u);
    // The header wasn't selected, but it is copied along, and the indexes count from the start of
    // the clipboard.
    EXPECT_EQ(items(clip, ID_CLIP_LIST), (std::vector<std::string>{"* NOTE ON - Ch1 *", "0    T:0   C3/60  V64",
                                                                  "4    T:16  D3/62  V64"}));
    // The sum of the copied events, 4 + 3 bytes; the header line adds nothing.
    EXPECT_EQ(editorShared.clipboard.clipboardTotal, 7);
    // Copying creates the window but leaves it hidden until Show Clipboard is pressed, in
    // whichever editor.
    EXPECT_FALSE(isWindowVisible(clip));
    press(1, ID_EDIT_SHOW_CLIPBOARD);
    EXPECT_TRUE(isWindowVisible(clip));
    EXPECT_EQ(queryCheck(editors[0].window, ID_EDIT_SHOW_CLIPBOARD), 1);
    click(clip, ID_CLIP_HIDE);
    EXPECT_FALSE(isWindowVisible(clip));
    EXPECT_EQ(queryCheck(editors[0].window, ID_EDIT_SHOW_CLIPBOARD), 0);
    // Hiding from the clipboard window itself must clear the check box in both editors, not just
    // in the one that showed it.
    EXPECT_EQ(queryCheck(editors[1].window, ID_EDIT_SHOW_CLIPBOARD), 0);
}

TEST_F(Editor, PasteIntoAFullWorkSpaceIsRefused) {
    setTrack(0, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFC});
    open(0);
    select(0, 3);
    press(0, ID_EDIT_COPY);
    // At 24 bytes a line this leaves space for one line more than the editor holds. The paste is
    // refused as a whole, and the count of six below shows that no part of it went in.
    editors[0].capacityBytes = (editors[0].lineCount + 1) * 24;
    select(0, 3);
    press(0, ID_EDIT_PASTE);
    EXPECT_EQ(lastBoxText(), "The work space is exhausted; please save and re-edit the track");
    EXPECT_EQ(editors[0].lineCount, 6);
}

TEST_F(Editor, IndexesPast65535StayRight) {
    setTrack(0, runningNotes(23000));  // 69003 bytes
    open(0);
    select(0, 4);
    press(0, ID_EDIT_COPY);
    select(0, 4);
    press(0, ID_EDIT_PASTE);
    const auto l = lines(0);
    // The END OF TRACK started at 69001 and the pasted running note adds three bytes. An index
    // kept in 16 bits would wrap and show 69004 as 3468.
    EXPECT_EQ(l[l.size() - 1], "69004 T:0   * END OF TRACK *");
    // The line between is a separator. The last note is number 22999, and 40 + 22999 % 80 = 79.
    EXPECT_EQ(l[l.size() - 3], "69001 T:0   G4/79  V64");
}

TEST_F(Editor, MetaDataCopiesLiveWhileAnyRecordRefersToThem) {
    setTrack(0, {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xFC});
    open(0);
    ASSERT_EQ(metaCopyCount(), 1u);
    select(0, 1);
    press(0, ID_EDIT_COPY);
    editors[0].dirty = false;
    press(0, ID_EDIT_DONE);
    // The clipboard shares the editor's copy of the data instead of making its own, so the count
    // stays 1, and closing the editor must not free it.
    EXPECT_EQ(metaCopyCount(), 1u) << "the clipboard still refers to it";
    setTrack(1, {0x00, 0xFC});
    open(1);
    select(1, 0);
    press(1, ID_EDIT_PASTE);
    press(1, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(1), (Bytes{0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xFC}));
}

// Edits, Save, the song written to a file: vrltool lists the saved track cleanly, line for line as
// the editor lists it when opened again.
TEST_F(Editor, SavedSongListsCleanlyInVrltool) {
    const std::string path = std::string(VRL_MIDI_DIR) + "/chuck-bwv772.mid";
    setSongFileName(path.c_str());
    ASSERT_EQ(identifySongFile(windowSongSink()), 0);
    ASSERT_EQ(loadSong(windowSongSink()), 0);
    int t = 0;
    // Picks the longest track, the lowest one on a tie, so that the line numbers used below exist.
    for (int k = 1; k < 16; ++k)
        if (song.usedLength[k] > song.usedLength[t]) t = k;
    const Bytes before = trackBytes(t);
    open(t);
    // Event lines only: a click on a separator or header is refused.
    auto eventLine = [t](int32_t from) {
        while (editors[t].events[size_t(from)].flags & (SEPARATOR_LINE | HEADER_LINE)) ++from;
        return from;
    };
    select(t, eventLine(5));
    addToSelection(t, eventLine(12));
    press(t, ID_EDIT_CUT);
    // The line is looked up after the cut, in the shortened list; a number taken before it could
    // point at a header or separator.
    select(t, eventLine(20));
    press(t, ID_EDIT_PASTE);
    select(t, eventLine(30));
    press(t, ID_EDIT_DELETE);
    press(t, ID_EDIT_SAVE);
    press(t, ID_EDIT_DONE);
    EXPECT_NE(trackBytes(t), before);
    setSongFileName("edited.VR");
    songFile.saveAsMidi = false;
    ASSERT_EQ(saveSong(windowSongSink()), 0);
    // The tool counts tracks from 1. Its errors go to a file of their own, so they can be checked
    // apart from the listing.
    const std::string cmd = "'" VRL_BIN_DIR "/vrltool' list edited.VR " + std::to_string(t + 1) + " >out.txt 2>err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream err("err.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "");
    std::ifstream out("out.txt");
    std::vector<std::string> listed;
    for (std::string line; std::getline(out, line);) listed.push_back(line);
    // Done has closed the editor, so this one builds its lines from the saved bytes and not from
    // the edited records.
    open(t);
    std::vector<std::string> expected = {"Track " + std::to_string(t + 1)};
    // The tool prints a separator as a dash where the list holds its control character.
    for (const std::string& l : lines(t)) expected.push_back(l == SEP ? "-" : l);
    EXPECT_EQ(listed, expected);
}

// Two XFERs put before track t's END OF TRACK: one back to the start, one back to an event in the middle.
void addJumps(int t) {
    std::vector<int32_t> starts;
    TrackCursor& c = cursor[t];
    c.buffer = tracks.buffer[t];
    c.limit = song.usedLength[t];
    c.index = 0;
    c.source = SOURCE_TRACK;
    clearStatusReset(t);
    current[t] = EventRecord{};
    while (true) {
        // Taken before the scan moves the cursor: a jump has to land on the first byte of an
        // event.
        const int32_t at = c.index;
        if (scanNext(t) != SCAN_OK || (current[t].flags & EV_END_OF_TRACK)) break;
        starts.push_back(at);
    }
    c.index = 0;
    // The two bytes of the END OF TRACK start here; the jumps overwrite them and bring a new END
    // OF TRACK along.
    const int32_t x = song.usedLength[t] - 2;
    const int32_t mid = starts.empty() ? 0 : starts[starts.size() / 2];
    // The second XFER starts at x + 13 and its 0xFF 0xF1 pair stands at x + 20. With x = 100 and
    // mid = 40 the distances are 107 and 80, which lead to 0 and 40. They are stored in 16 bits,
    // so the track must be short enough for them.
    const uint16_t w1 = static_cast<uint16_t>(x + 7), w2 = static_cast<uint16_t>(x + 20 - mid);
    const Bytes jumps = {0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, uint8_t(w1), uint8_t(w1 >> 8), 0x01, 0xF7,
                         0x00, 0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, 0xF1, uint8_t(w2), uint8_t(w2 >> 8), 0x01, 0xF7,
                         0x00, 0xFC};
    std::memcpy(tracks.buffer[t] + x, jumps.data(), jumps.size());
    song.usedLength[t] = x + static_cast<int32_t>(jumps.size());
}

// Every event record of e gets its own tag (reserved20's upper bits, which nothing else uses), so
// that the events before and after an edit can be told apart.
void tagEvents(EditorState& e) {
    uint32_t tag = 1;
    for (EventRecord& r : e.events)
        if (!(r.flags & (SEPARATOR_LINE | HEADER_LINE))) r.reserved20 = (r.reserved20 & 0xFF) | (tag++ << 8);
}

// Where each tagged event stands (measure, ticks into it), and each closed measure's length.
struct Places {
    std::map<uint32_t, std::pair<int, int32_t>> at;
    std::vector<int32_t> lengths;
    std::vector<int> endOf;  // the tag of each measure's END MEASURE
};

Places places(const EditorState& e) {
    Places p;
    int measure = 0;
    int32_t ticks = 0;
    for (const EventRecord& r : e.events) {
        if (r.flags & (SEPARATOR_LINE | HEADER_LINE)) continue;
        ticks += r.delay;
        if (r.reserved20 >> 8) p.at[r.reserved20 >> 8] = {measure, ticks};  // untagged: made by the edit
        if ((r.flags & EV_MARK) && r.data1 == 0xF9) {
            p.lengths.push_back(ticks);
            p.endOf.push_back(int(r.reserved20 >> 8));
            ++measure;
            ticks = 0;
        }
    }
    return p;
}

// After a Delete, Cut or Timing change: every remaining event keeps its place within its measure
// and every measure its length, the measures whose END MEASURE went aside. A block from inside one
// measure into a later one merges them: the events of the first keep their places, the merged
// measure the later one's length, as long as the first measure's part ends before the later's next
// event (else the editor cannot keep both).
void expectKeptInPlace(const Places& before, const Places& after, int step, uint32_t moved = 0) {
    std::map<int, int> measureAfter;  // measure before -> measure after, for measures kept whole
    for (const auto& [tag, place] : after.at) {
        const auto was = before.at.find(tag);
        ASSERT_NE(was, before.at.end()) << "step " << step;
        measureAfter.emplace(was->second.first, place.first);
    }
    for (size_t m = 0; m < before.endOf.size(); ++m) {
        const auto kept = after.at.find(uint32_t(before.endOf[m]));
        if (kept == after.at.end()) {
            // Its END MEASURE went: what stayed of it heads the measure it merged into, in place.
            if (m != 0 && after.at.count(uint32_t(before.endOf[m - 1])) == 0) continue;
            for (const auto& [tag, place] : before.at) {
                const auto a = after.at.find(tag);
                if (place.first != int(m) || a == after.at.end() || tag == moved) continue;
                EXPECT_EQ(a->second.second, place.second) << "event " << tag << " heading measure " << m << ", step " << step;
            }
            continue;
        }
        const int now = kept->second.first;
        // A measure whose END MEASURE before it stayed is whole.
        const bool whole = m == 0 || after.at.count(uint32_t(before.endOf[m - 1])) != 0;
        bool fits = true;
        if (!whole) {
            // Merged with the part of an earlier measure: it fits when that part ends before the
            // first event of this measure that stayed.
            int32_t head = 0;
            for (const auto& [tag, place] : after.at)
                if (place.first == now && before.at.at(tag).first != int(m)) head = std::max(head, place.second);
            int32_t first = before.lengths[m];
            for (const auto& [tag, place] : before.at)
                if (place.first == int(m) && after.at.count(tag)) first = std::min(first, place.second);
            fits = head <= first;
        }
        if (!fits) continue;
        EXPECT_EQ(after.lengths[size_t(now)], before.lengths[m]) << "measure " << m << ", step " << step;
        for (const auto& [tag, place] : before.at) {
            if (place.first != int(m)) continue;
            const auto a = after.at.find(tag);
            if (a == after.at.end() || tag == moved) continue;
            EXPECT_EQ(a->second.second, place.second) << "event " << tag << " of measure " << m << ", step " << step;
        }
    }
}

// Where two lists of lines part, with a few lines around.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    std::string out = "line " + std::to_string(k) + " of " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + "\n";
    for (size_t i = k > 4 ? k - 4 : 0; i < k + 4; ++i) {
        const auto show = [i](const std::vector<std::string>& v) { return i < v.size() ? (isSeparatorLine(v[i]) ? std::string("-") : v[i]) : std::string("(none)"); };
        out += "  " + show(a) + "  |  " + show(b) + "\n";
    }
    return out;
}

// An editor's working copy as Save would write it, with its records.
struct WorkingCopy {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> records;
    int32_t workingLength = 0;
    bool operator==(const WorkingCopy&) const = default;
};

WorkingCopy workingCopy(const EditorState& e) {
    WorkingCopy w;
    encodeRecords(e.events.data(), static_cast<int32_t>(e.events.size()), w.bytes);
    w.bytes.insert(w.bytes.end(), e.sectionTail.begin(), e.sectionTail.end());
    const auto* raw = reinterpret_cast<const uint8_t*>(e.events.data());
    w.records.assign(raw, raw + e.events.size() * sizeof(EventRecord));
    w.workingLength = e.workingLength;
    return w;
}

// Random edits through the dialog on real tracks, each undone and redone, then saved.
TEST_F(Editor, RandomEditsNeverCorruptATrack) {
    const char* files[] = {"chuck-bwv772.mid", "faust-take5.mid", "csound-polyaft.mid", "openttd-be-sharp.mid",
                           "freedink-1003.mid"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        const std::string path = std::string(VRL_MIDI_DIR) + "/" + f;
        setSongFileName(path.c_str());
        ASSERT_EQ(identifySongFile(windowSongSink()), 0);
        ASSERT_EQ(loadSong(windowSongSink()), 0);
        std::mt19937 rng(7);
        int t1 = -1, t2 = -1;
        for (int t = 0; t < 16; ++t) {
            if (song.usedLength[t] > 2 && tracks.buffer[t][0] != 0xF0) {
                if (t1 < 0) t1 = t;
                else if (t2 < 0 || song.usedLength[t] > song.usedLength[t2]) t2 = t;
            }
        }
        ASSERT_GE(t1, 0);
        if (t2 < 0) t2 = t1;
        addJumps(t1);
        if (t2 != t1) addJumps(t2);
        ASSERT_EQ(scanTrack(t1), "");
        ASSERT_EQ(scanTrack(t2), "");
        open(t1);
        // The second editor on a section, measures 3 to 5, when the track has them.
        const int32_t third = measureStart(t2, 2);
        const bool section = t2 != t1 && third > 0;
        if (section) open(t2, third, 2, 4);
        else open(t2);
        ASSERT_NE(editors[t2].window, 0u);
        int changes = 0, undone = 0;
        // Undo gives back the working copy before the edit byte for byte, redo the one after it.
        auto checkUndo = [&](int t, const WorkingCopy& before, int step) {
            EditorState& e = editors[t];
            const WorkingCopy after = workingCopy(e);
            if (after == before) return;
            ASSERT_TRUE(enabled(t, ID_EDIT_UNDO)) << "step " << step;
            press(t, ID_EDIT_UNDO);
            ASSERT_TRUE(workingCopy(e) == before) << "undo, step " << step;
            ASSERT_EQ(listCount(e.list), e.lineCount) << "undo, step " << step;
            press(t, ID_EDIT_REDO);
            ASSERT_TRUE(workingCopy(e) == after) << "redo, step " << step;
            ++undone;
        };
        for (int step = 0; step < 200; ++step) {
            const int t = (rng() % 2) ? t1 : t2;
            EditorState& e = editors[t];
            ASSERT_NE(e.window, 0u);
            tagEvents(e);
            WorkingCopy before = workingCopy(e);
            const Places placesBefore = places(e);
            const int kind = static_cast<int>(rng() % 7);
            const int32_t n = e.lineCount;
            const int32_t a = static_cast<int32_t>(rng() % uint32_t(n));
            const int32_t b = std::min<int32_t>(n - 1, a + static_cast<int32_t>(rng() % 6));
            switch (kind) {
                case 0: select(t, a); press(t, ID_EDIT_DELETE); break;
                case 1: select(t, a); addToSelection(t, b); press(t, ID_EDIT_CUT); break;
                case 2: select(t, a); addToSelection(t, b); press(t, ID_EDIT_COPY); break;
                case 3: select(t, a); press(t, ID_EDIT_PASTE); break;
                case 4:
                    select(t, a);
                    press(t, ID_EDIT_START_BLOCK);
                    addToSelection(t, b);
                    press(t, ID_EDIT_MODIFY);
                    break;
                case 5:
                    select(t, a);
                    if (enabled(t, ID_EDIT_DATA1)) userSpin(windowFromId(e.window, ID_EDIT_DATA1), int32_t(rng() % 128));
                    if (enabled(t, ID_EDIT_TIMING)) {
                        checkUndo(t, before, step);  // one change each
                        select(t, a);
                        tagEvents(e);
                        before = workingCopy(e);
                        const Places timed = places(e);
                        userSpin(windowFromId(e.window, ID_EDIT_TIMING), int32_t(rng() % 240));
                        const uint32_t retimed = e.events[size_t(e.editedRecord)].reserved20 >> 8;
                        expectKeptInPlace(timed, places(e), step * 10 + kind, retimed);
                    }
                    break;
                default: select(t, a); press(t, ID_EDIT_DELETE); break;
            }
            pumpMessages();
            if (e.dirty) ++changes;
            if (kind == 0 || kind == 1 || kind == 6) expectKeptInPlace(placesBefore, places(e), step * 10 + kind);
            checkUndo(t, before, step);
            const int32_t expected = e.sectionStart + recordOffset(e, e.lineCount) + int32_t(e.sectionTail.size());
            ASSERT_EQ(e.workingLength, expected) << "step " << step;
            ASSERT_EQ(listCount(e.list), e.lineCount) << "step " << step;
            press(t, ID_EDIT_SAVE);
            ASSERT_EQ(song.usedLength[t], e.workingLength) << "step " << step;
            ASSERT_EQ(scanTrack(t), "") << "step " << step;
            // The notes and controllers play as the edited records say: status, data and time.
            if (e.sectionStart == 0 && e.sectionTail.empty()) {
                EventList fresh;
                ASSERT_EQ(buildEventList(t, 0, 0, 9999, fresh), 0);
                // The list shows what a list built from the saved track shows.
                const std::vector<std::string> shown = lines(t);
                EXPECT_TRUE(shown == fresh.lines) << "step " << step << " kind " << kind << "\n" << firstDifference(shown, fresh.lines);
                const Played played = playedEvents(t), edited = editedEvents(e);
                size_t k = 0;
                while (k < played.size() && k < edited.size() && played[k] == edited[k]) ++k;
                ASSERT_EQ(played, edited) << "step " << step << " first difference at " << k << ": "
                                          << ::testing::PrintToString(k < played.size() ? played[k] : std::array<int32_t, 4>{})
                                          << " played, " << ::testing::PrintToString(k < edited.size() ? edited[k] : std::array<int32_t, 4>{})
                                          << " edited";
            }
        }
        EXPECT_GT(changes, 20) << "the edits changed the tracks";
        EXPECT_GT(undone, 20) << "the edits were undone and redone";
        closeAllEditors();
    }
}

}  // namespace
}  // namespace vrl::test

namespace vrl::test {
namespace {

// After Copy and Delete the settings' check boxes stay usable and the panel shows nothing of the
// event that went; a meta event's text comes in a box titled "Meta Event".
TEST_F(Editor, SettingsStayAndThePanelForgetsADeletedEvent) {
    setTrack(0, {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC});
    open(0);
    EditorState& e = editors[0];
    const std::vector<std::string> l = lines(0);
    const int32_t note = int32_t(std::find(l.begin(), l.end(), "6    T:0   C3/60  V64") - l.begin());
    ASSERT_LT(note, int32_t(l.size())) << ::testing::PrintToString(l);
    for (uint16_t button : {ID_EDIT_COPY, ID_EDIT_DELETE}) {
        SCOPED_TRACE(button);
        select(0, note);
        ASSERT_EQ(spinValue(windowFromId(e.window, ID_EDIT_DATA1)), 60);
        press(0, button);
        for (uint16_t id : {ID_EDIT_MOVE_BANNER, ID_EDIT_STEP_PLAY, ID_EDIT_SEND_EVENT, ID_EDIT_AUTO_NOTE_OFF})
            EXPECT_TRUE(enabled(0, id)) << id;
        EXPECT_EQ(spinValue(windowFromId(e.window, ID_EDIT_DATA1)), 0);
        EXPECT_EQ(itemText(e.window, ID_EDIT_LABEL_DATA1), "");
        EXPECT_FALSE(enabled(0, ID_EDIT_DATA1));
    }
    clearScriptedBoxes();
    select(0, 1);
    ASSERT_FALSE(scriptedBoxes().empty());
    EXPECT_EQ(scriptedBoxes().back().title, "Meta Event");
    EXPECT_EQ(scriptedBoxes().back().text, "hi");
    e.dirty = false;
}

// Keys in the event list: Delete deletes, Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, Ctrl+C and
// Ctrl+V copy and paste; undo survives a Save and leaves a working copy that saves as the original.
TEST_F(Editor, KeysUndoRedoAndSaveKeepsTheHistory) {
    const Bytes t = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFC};
    setTrack(0, t);
    open(0);
    const std::vector<std::string> original = lines(0);
    EditorState& e = editors[0];
    EXPECT_FALSE(enabled(0, ID_EDIT_UNDO));
    select(0, 3);
    userKey(e.list, KC_VIRTUALKEY, 0, VK_DELETE);
    const std::vector<std::string> deleted = lines(0);
    EXPECT_NE(deleted, original);
    press(0, ID_EDIT_SAVE);
    EXPECT_TRUE(enabled(0, ID_EDIT_UNDO)) << "Save keeps the history";
    userKey(e.list, KC_CTRL, 'z', 0);
    EXPECT_EQ(lines(0), original);
    EXPECT_TRUE(e.dirty);
    userKey(e.list, KC_CTRL, 'y', 0);
    EXPECT_EQ(lines(0), deleted);
    userKey(e.list, KC_CTRL, 'z', 0);
    userKey(e.list, KC_CTRL | KC_SHIFT, 'z', 0);
    EXPECT_EQ(lines(0), deleted);
    userKey(e.list, KC_CTRL, 'z', 0);
    press(0, ID_EDIT_SAVE);
    EXPECT_EQ(trackBytes(0), t);
    select(0, 4);
    userKey(e.list, KC_CTRL, 'c', 0);
    select(0, 4);
    userKey(e.list, KC_CTRL, 'v', 0);
    EXPECT_EQ(lines(0).size(), original.size() + 1) << ::testing::PrintToString(lines(0)) << lastBoxText();
    userKey(e.list, KC_CTRL, 'z', 0);
    EXPECT_EQ(lines(0), original);
    EXPECT_TRUE(enabled(0, ID_EDIT_REDO));
    e.dirty = false;
}

}  // namespace
}  // namespace vrl::test

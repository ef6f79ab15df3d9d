// The Track Event Editor's dialog: opening, selection and blocks, the detail panel, Modify, Clear
// track, Save, Done and the shared check boxes. Window thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "eventeditor/block_ops.h"
#include "eventeditor/edit_history.h"
#include "eventeditor/editor_state.h"
#include "eventeditor/event_line.h"
#include "eventeditor/event_list.h"
#include "eventeditor/event_view.h"
#include "eventeditor/step_play.h"
#include "eventeditor/track_writer.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "ui/app_windows.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/scanner.h"
#include "sequencer/song_change.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/transport.h"
#include "songfiles/song_file.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/font_metrics.h"
#include "ui/msgbox.h"
#include "ui/timers.h"
#include "ui/window_ops.h"

namespace vrl {

// One slot per track, indexed by track number and reused each time that track's editor opens. A
// slot is open while its window is not 0: WM_INITDLG fills window and list, UM_BUILD_LIST loads
// the records, and closeEditor resets the slot. Between these, edits change only the working copy
// in events; save encodes it back into the track buffer. The list shows events line for line, so a
// list index is also an index into events.
EditorState editors[TRACK_COUNT];
// State common to all open editors: the clipboard, the mask of open tracks, the play state and the
// Move Banner, Step-play and Show Clipboard settings. The step-play thread reads some of it too.
EditorShared editorShared;
// Entry points of the insert dialogs and block play. Each is tested for null before the call, so
// the editor also runs without them.
EditorHooks editorHooks;

MResult EDITMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

namespace {

constexpr uint16_t TIMER_NOTE_OFF = 1;
constexpr uint32_t UM_DESELECT = 0x1000 + 2;  // deselect the lines the panel refused
constexpr int32_t TITLE_ALLOWANCE = 40;  // a window manager's title bar and frame

// Separator and header lines sit in events beside the real records to keep list and buffer indexes
// equal. Code that edits or sends records has to pass over them.
bool displayOnly(const EventRecord& r) { return (r.flags & (SEPARATOR_LINE | HEADER_LINE)) != 0; }

// The check boxes among the panel's ids are settings, not parts of the panel: they stay usable.
bool settingBox(uint16_t id) {
    return id == ID_EDIT_MOVE_BANNER || id == ID_EDIT_STEP_PLAY || id == ID_EDIT_SEND_EVENT ||
           id == ID_EDIT_AUTO_NOTE_OFF;
}

// Walks every id from first to last, so the control ids of the panel must stay in one unbroken
// order. Switching off passes over the setting boxes; switching on includes them.
void enableRange(Hwnd dlg, uint16_t first, uint16_t last, bool on) {
    for (uint16_t id = first; id <= last; ++id)
        if (on || !settingBox(id)) enableItem(dlg, id, on);
}

void notAvailable(Hwnd dlg) { messageBox('I', dlg, "This command is not available yet"); }

// Selects lines [first, last] without reacting to the list's own notifications.
void selectLines(EditorState& e, int32_t first, int32_t last) {
    // A play state other than 0 makes selectionChanged return at once, so the notifications raised
    // inside this loop do not re-enter it. The earlier value is put back afterwards.
    const uint8_t saved = editorShared.editorPlayState.exchange(1);
    for (int32_t i = first; i <= last; ++i) listSelect(e.list, i, true);
    editorShared.editorPlayState = saved;
}

void deselectAll(EditorState& e) { listDeselectAll(e.list); }

// Sets the visible label and gives the spin beside it the same accessible name. An empty label
// would leave the spin nameless, so the fallback is used then.
void setLabel(EditorState& e, uint16_t label, uint16_t spin, const char* text, const char* fallback) {
    setItemText(e.window, label, text);
    if (WindowRecord* rec = windowRecord(windowFromId(e.window, spin))) {
        rec->accessibleName = text[0] ? text : fallback;
        uiBackend().changed(*rec, CHANGED_CONTROL);
    }
}

void clearLabels(EditorState& e) {
    setLabel(e, ID_EDIT_LABEL_TIMING, ID_EDIT_TIMING, "", "Timing");
    setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "", "First data field");
    setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, "", "Second data field");
}

Hwnd spin(EditorState& e, uint16_t id) { return windowFromId(e.window, id); }

// No record in the panel: its fields show nothing of an event that was (deleted, or deselected).
void panelOff(EditorState& e) {
    // This goes first: with no edited record, spinChanged ignores whatever notifications the zeros
    // set below may raise, and no record is overwritten with 0.
    e.editedRecord = -1;
    clearLabels(e);
    for (uint16_t id : {ID_EDIT_TIMING, ID_EDIT_DATA1, ID_EDIT_DATA2}) spinSetValue(spin(e, id), 0);
    enableRange(e.window, ID_EDIT_TIMING, ID_EDIT_MODIFY, false);
}

void sendPendingNoteOff(EditorState& e) {
    // 0xFF means that no note is pending; a real key is at most 127, so the two cannot be
    // confused.
    if (e.pendingNoteOff == 0xFF) return;
    stopTimer(e.window, TIMER_NOTE_OFF);
    sendCommand(MPU_SEND_CHANNEL_MESSAGE, 0);
    // The stored status is a note on, and a note on with velocity 0 ends the note. As in
    // sendSelectedEvent, the last byte of the message goes out with 3 and the earlier ones with 0.
    sendByte(e.pendingNoteStatus, 0);
    sendByte(e.pendingNoteOff, 0);
    sendByte(0, 3);
    e.pendingNoteOff = 0xFF;
}

// Send Event of the edited record; the note off of Auto NoteOff follows on a timer.
void sendEdited(EditorState& e, const EventRecord& r) {
    // While a block plays, the step-play thread sends the events, so the panel stays silent.
    if (!e.sendEvent || editorShared.editorPlayState != 0) return;
    // There is room for one pending note only, so the previous one is ended before the next event
    // goes out.
    sendPendingNoteOff(e);
    sendSelectedEvent(e.track, r);
    // Repeats the test by which sendSelectedEvent turns records away, so that no note off is
    // scheduled for something that was not sent.
    const bool sent = !(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND)) && !displayOnly(r);
    if (sent && r.kind == 0x90 && r.data2 != 0 && e.autoNoteOff) {
        const uint8_t map = song.channelMap[e.track];
        // The note off needs the same channel as the note on just sent, so the mapping of
        // sendSelectedEvent is applied again: map 10 gives 0x90 | 9 = 0x99, map 0 keeps the
        // recorded status.
        e.pendingNoteStatus = map != 0 ? static_cast<uint8_t>(r.kind | (map - 1)) : r.status;
        e.pendingNoteOff = r.data1;
        startTimer(e.window, TIMER_NOTE_OFF, 175);
    }
}

// Fills the detail panel for the edited record (the block's last record).
void showDetail(EditorState& e) {
    const Hwnd dlg = e.window;
    const EventRecord& r = e.events[size_t(e.editedRecord)];
    // NULL TIME, or a delay that Modify's quantize carried past 239: the Timing spin cannot show it.
    spinSetLimits(spin(e, ID_EDIT_DATA1), 0, (r.flags & EV_TRACK_COMMAND) ? 255 : 127);
    spinSetValue(spin(e, ID_EDIT_DATA1), r.data1);
    if (r.delay >= 240) {
        // The range is switched on as a whole first, and the branches below then switch off what
        // this kind of record does not have. Reversing that order would enable the unused fields
        // again.
        enableRange(dlg, ID_EDIT_LABEL_TIMING, ID_EDIT_PLAY, true);
        enableItem(dlg, ID_EDIT_TIMING, false);
        enableItem(dlg, ID_EDIT_DATA1, !(r.flags & EV_MARK));
    } else {
        setLabel(e, ID_EDIT_LABEL_TIMING, ID_EDIT_TIMING, "Timing", "Timing");
        spinSetLimits(spin(e, ID_EDIT_TIMING), 0, 239);
        spinSetValue(spin(e, ID_EDIT_TIMING), r.delay);
        enableRange(dlg, ID_EDIT_TIMING, ID_EDIT_PLAY, true);
        // An old-style command has no timing byte to carry a delay.
        if ((r.flags & EV_TRACK_COMMAND) && !(r.flags & EV_META)) enableItem(dlg, ID_EDIT_TIMING, false);
    }
    const bool two = (r.flags & EV_TWO_DATA) != 0;
    // Enables or disables the second field. When it is off, limits and value stay as they were; a
    // disabled spin takes no input.
    auto data2 = [&](bool on, int32_t low, int32_t high, int32_t value) {
        enableItem(dlg, ID_EDIT_DATA2, on);
        if (!on) return;
        spinSetLimits(spin(e, ID_EDIT_DATA2), low, high);
        spinSetValue(spin(e, ID_EDIT_DATA2), value);
    };
    // Tested before EV_META because a track command can carry both flags. The other way round,
    // such a command would pop up as meta text instead of showing its fields.
    if (r.flags & EV_TRACK_COMMAND) {
        switch (r.status) {
            case CMD_XFER:
            case CMD_REST:
                setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "Repeats", "First data field");
                data2(false, 0, 0, 0);
                break;
            case CMD_TRK_INIT:
                setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "Trk Map", "First data field");
                data2(false, 0, 0, 0);
                break;
            case CMD_ADJUST:
                // For CMD_ADJUST the channel field holds the selector: 0x40 transpose, 0x20
                // velocity, neither an MPU command with its data byte. The first two have their
                // amount in data2 and no use for the first field.
                if (r.channel & 0x40) {
                    setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, "Trnspse ", "Second data field");
                    // The amount is a signed byte: a stored 0xFE shows as -2, and spinEdit's cast
                    // to uint8_t turns -2 back into 0xFE.
                    data2(true, -36, 36, static_cast<int8_t>(r.data2));
                    enableItem(dlg, ID_EDIT_DATA1, false);
                } else if (r.channel & 0x20) {
                    setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, "Velocity", "Second data field");
                    data2(true, -15, 50, static_cast<int8_t>(r.data2));
                    enableItem(dlg, ID_EDIT_DATA1, false);
                } else {
                    setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "Command", "First data field");
                    setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, " Data ", "Second data field");
                    data2(true, 0, 255, r.data2);
                }
                break;
            default:
                enableItem(dlg, ID_EDIT_DATA1, false);
                data2(false, 0, 0, 0);
                break;
        }
        return;
    }
    if (r.flags & EV_META) {
        enableItem(dlg, ID_EDIT_DATA1, false);
        data2(false, 0, 0, 0);
        std::string text;
        // reserved0 is the handle of the private data copy. The text ends at its first zero byte,
        // and control characters below 0x20 become blanks; without a copy the box comes up empty.
        if (const std::vector<uint8_t>* copy = metaCopy(r.reserved0)) {
            for (uint8_t b : *copy) {
                if (b == 0) break;
                text.push_back(static_cast<char>(b >= 0x20 ? b : ' '));
            }
        }
        titledMessageBox('I', dlg, "Meta Event", text.c_str());
        return;
    }
    // A mark has no data fields to edit; its Timing, enabled above, is all that can be changed
    // here.
    if (r.flags & EV_MARK) {
        enableItem(dlg, ID_EDIT_DATA1, false);
        data2(false, 0, 0, 0);
        return;
    }
    char label[32];
    switch (r.kind) {
        case 0x80:
        case 0x90:
            std::snprintf(label, sizeof label, "Note: %s", noteName(r.data1, false));
            setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, label, "Note");
            setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, "Velocity", "Velocity");
            break;
        case 0xB0:
            setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "Control", "Control");
            setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, " Value", "Value");
            break;
        case 0xC0: setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "Program", "Program"); break;
        case 0xE0:
            setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, "  LSB", "LSB");
            setLabel(e, ID_EDIT_LABEL_DATA2, ID_EDIT_DATA2, "  MSB", "MSB");
            break;
        default: break;
    }
    // The EV_TWO_DATA flag decides, not the label: a program change or channel pressure gets its
    // second field disabled. Kinds without a case above keep blank labels but can still be edited.
    data2(two, 0, 127, r.data2);
    // Only channel events get this far, since commands, meta events and marks have returned.
    // Selecting one therefore sounds it when Send Event is on.
    sendEdited(e, r);
}

void spinEdit(EditorState& e, EventRecord& r, uint16_t id);

// Undo and Redo are there while there is something to undo or redo.
void updateUndoButtons(EditorState& e) {
    enableItem(e.window, ID_EDIT_UNDO, canUndo(e));
    enableItem(e.window, ID_EDIT_REDO, canRedo(e));
}

// The list's select notification.
void selectionChanged(EditorState& e) {
    // The state is not 0 while a block plays, when the banner moves the selection, and while
    // selectLines runs. Neither is a choice by the user.
    if (editorShared.editorPlayState != 0) return;
    const int32_t first = listSelection(e.list);
    if (first == LIT_NONE) return;
    // A line the panel refused is dropped, unless the selection has grown from it into a block
    // (a drag that starts on a header line).
    if (e.deselectPending) {
        if (listLastSelection(e.list) == first) return;
        e.deselectPending = false;
    }
    e.firstSelected = first;
    e.lineCount = listCount(e.list);
    int32_t last = listLastSelection(e.list);
    if (e.blockStartMark != 0) {
        setBusyPointer(1);
        if (e.firstSelected < e.blockStartMark) {
            last = e.blockStartMark;
        } else {
            e.firstSelected = e.blockStartMark;
        }
        selectLines(e, e.firstSelected, last);
        e.blockStartMark = 0;
        setItemText(e.window, ID_EDIT_START_BLOCK, "Start Block");
        setBusyPointer(0);
    }
    last = std::min(last, static_cast<int32_t>(e.events.size()) - 1);
    e.blockEnd = last + 1;
    e.selectedCount = e.blockEnd - e.firstSelected;
    editorShared.selectionOffset = recordOffset(e, e.firstSelected);
    e.selectedBytes = 0;
    for (int32_t i = e.firstSelected; i < e.blockEnd; ++i) e.selectedBytes += recordBytes(e.events[size_t(i)]);
    // The panel edits the last record of a block, while insertions and the byte offset go by its
    // first.
    e.editedRecord = e.blockEnd - 1;
    clearLabels(e);
    const EventRecord& r = e.events[size_t(e.editedRecord)];
    if (displayOnly(r) || (r.flags & EV_END_OF_TRACK)) {
        beep(700, 36);
        enableRange(e.window, ID_EDIT_TIMING, ID_EDIT_MODIFY, false);
        // A header or separator at the very top is tolerated, because it is the place to insert
        // before the first event. Refused are the end of track and a display line below the top.
        if ((r.flags & EV_END_OF_TRACK) || e.firstSelected != 0) {
            if (e.selectedCount == 1) {
                e.deselectPending = true;
                // Posted, so that the list is done with the present notification before its
                // selection changes. Releasing mouse button 1 may come first; whichever handler
                // runs first clears deselectPending and the other does nothing.
                post(e.window, UM_DESELECT);
            }
            return;
        }
        // With the top line selected, only the operations that need a position rather than an
        // event come back on.
        enableItem(e.window, ID_EDIT_INSERT, true);
        enableItem(e.window, ID_EDIT_MARK_TO_END, true);
        enableItem(e.window, ID_EDIT_PASTE, !editorShared.clipboard.empty());
        return;
    }
    showDetail(e);
}

// A spin's value into the edited record.
void spinChanged(EditorState& e, uint16_t id, uint16_t code) {
    // panelOff sets editedRecord to -1, so spin notifications with an empty panel end here.
    if (e.editedRecord < 0 || e.editedRecord >= static_cast<int32_t>(e.events.size())) return;
    EventRecord& r = e.events[size_t(e.editedRecord)];
    if (displayOnly(r)) return;
    if (blockPlaying(e.track)) {
        // The message is tied to this one code, so that the arrow and end notifications of the
        // same action do not show it again.
        if (code == SPBN_CHANGE) (void)refuseWhilePlaying(e.track, e.window);
        return;
    }
    // An arrow only marks the editor as changed; the value is taken when SPBN_CHANGE or
    // SPBN_ENDSPIN arrives.
    if (code == SPBN_UPARROW || code == SPBN_DOWNARROW) {
        e.dirty = true;
        return;
    }
    if (code != SPBN_CHANGE && code != SPBN_ENDSPIN) return;
    // The pair beginEdit and commitEdit encloses the whole change, so a note on and its note off,
    // or an event and the delay after it, are undone in one step.
    beginEdit(e);
    spinEdit(e, r, id);
    commitEdit(e);
    updateUndoButtons(e);
}

// The spin's value into record r (the edited record).
// A Timing change moves the edited event only: the next event of its measure takes up the
// difference. False when none can (the event ends its measure, or the next one is too close).
bool retime(EditorState& e, EventRecord& r, int32_t wanted) {
    const int32_t diff = wanted - r.delay;
    // Also ends the matter if putting the spin back after a refusal raises another notification,
    // since the spin then equals the delay.
    if (diff == 0) return true;
    const int32_t i = e.editedRecord;
    const bool ends = (r.flags & EV_END_OF_TRACK) || ((r.flags & EV_MARK) && r.data1 == 0xF9);
    const int32_t n = nextEvent(e, i + 1);
    // The next delay gives up what this one gains. From 20 to 30 with a next delay of 50, diff is
    // 10 and the next becomes 40: the sum stays 70 and later events keep their time. With a next
    // delay of 5 it would be -5, so the change is refused.
    if (ends || n <= i || e.events[size_t(n)].delay - diff < 0) {
        messageBox('W', e.window, "No later event of this measure can take up the change; Timing not changed");
        spinSetValue(spin(e, ID_EDIT_TIMING), r.delay);
        return false;
    }
    // A shorter delay makes diff negative and the next delay grows instead; no upper limit is
    // checked for it here.
    setDelay(e, n, e.events[size_t(n)].delay - diff);
    setDelay(e, i, wanted);
    fitSeparators(e);
    eventsChanged(e);
    return true;
}

void spinEdit(EditorState& e, EventRecord& r, uint16_t id) {
    const int32_t value = spinValue(spin(e, id));
    if (id == ID_EDIT_TIMING) {
        // A delay of 240 and more has its spin disabled and is left alone. The result is not
        // needed, as retime has shown the message and reset the spin itself.
        if (r.delay < 240) (void)retime(e, r, std::clamp(value, 0, 239));
        return;
    }
    // The old record, its size and its offset are taken before anything changes, because moveJumps
    // further down works from the old layout.
    const EventRecord old = r;
    const int32_t before = recordBytes(r);
    const int32_t offset = recordOffset(e, e.editedRecord);
    if (id == ID_EDIT_TIMING && r.delay < 240) {
        r.delay = std::clamp(value, 0, 239);
    } else if (id == ID_EDIT_DATA1) {
        const bool command = (r.flags & EV_TRACK_COMMAND) != 0;
        // A note on's key goes with its note off, so that the new key ends and the old one starts not.
        const int32_t off = matchingNoteOff(e, e.editedRecord);
        r.data1 = static_cast<uint8_t>(std::clamp(value, 0, command ? 255 : 127));
        if (off >= 0) e.events[size_t(off)].data1 = r.data1;
        if (!command && (r.kind == 0x80 || r.kind == 0x90)) {
            char label[32];
            std::snprintf(label, sizeof label, "Note: %s", noteName(r.data1, false));
            setLabel(e, ID_EDIT_LABEL_DATA1, ID_EDIT_DATA1, label, "Note");
        }
    } else if (id == ID_EDIT_DATA2) {
        const bool command = (r.flags & EV_TRACK_COMMAND) != 0;
        // A command keeps the low byte as it is, which preserves negative amounts; a channel event
        // is held to the 7 bits of a MIDI data byte.
        r.data2 = static_cast<uint8_t>(command ? value : std::clamp(value, 0, 127));
    }
    fitLength(r);
    const int32_t delta = recordBytes(r) - before;
    if (delta != 0) {
        // The jumps after it follow, measured as the bytes stood before the change.
        const EventRecord changed = r;
        // The old record goes back into the buffer just for the call, so that moveJumps finds the
        // layout that offset and delta refer to. The changed one returns straight after.
        r = old;
        moveJumps(e, e.editedRecord + 1, offset, delta);
        r = changed;
        // workingLength counts the bytes of the whole track, so each change in a record's size
        // must be added to it.
        e.workingLength += delta;
        refreshEventList(e);  // the indexes after it moved
        return;
    }
    rerenderLine(e, e.editedRecord);
}

void startBlock(EditorState& e) {
    // Only notes the line; the next selectionChanged makes the block from it and restores the
    // button's text.
    e.blockStartMark = e.firstSelected;
    setItemText(e.window, ID_EDIT_START_BLOCK, "\x1FSTRT BLK\x1F");
}

void markToEnd(EditorState& e) {
    // With three lines or fewer nothing would be left between the top line and the two excluded at
    // the end.
    if (e.lineCount <= 3) return;
    if (e.firstSelected == 0 && displayOnly(e.events[0])) e.firstSelected = 1;
    // The last two lines stay out of the block, the end of track among them. With 10 lines
    // blockEnd is 8, and lines up to 7 are selected.
    e.blockEnd = e.lineCount - 2;
    e.selectedCount = e.blockEnd - e.firstSelected;
    e.selectedBytes = 0;
    for (int32_t i = e.firstSelected; i < e.blockEnd; ++i) e.selectedBytes += recordBytes(e.events[size_t(i)]);
    deselectAll(e);
    selectLines(e, e.firstSelected, e.lineCount - 3);
    // selectLines mutes selectionChanged, which would otherwise have set up the buttons, so they
    // are enabled here.
    enableRange(e.window, ID_EDIT_LABEL_TIMING, ID_EDIT_PASTE, true);
}

// Applies the song's transposition, velocity settings and quantize grid to the block as one undo
// step. Partner notes outside the block come first, then the block record by record, with jumps
// and lengths corrected as sizes change.
void modify(EditorState& e) {
    beginEdit(e);
    // Notes of which the block holds one end: the other end outside it is transposed along.
    if (song.transpose != 0) {
        const int32_t end = std::min<int32_t>(e.blockEnd, static_cast<int32_t>(e.events.size()));
        // Collected first and transposed afterwards, so that every match is made on unchanged
        // keys.
        std::vector<int32_t> partners;
        for (int32_t i = e.firstSelected; i < end; ++i) {
            const int32_t off = matchingNoteOff(e, i), on = matchingNoteOn(e, i);
            // No partner gives a negative index: the comparison with end rules that out for off,
            // but on needs its own test.
            if (off >= end) partners.push_back(off);
            if (on >= 0 && on < e.firstSelected) partners.push_back(on);
        }
        for (int32_t i : partners) {
            EventRecord& r = e.events[size_t(i)];
            // The same clamp as for the notes inside the block, so both ends land on one key: 120
            // transposed by 12 becomes 127 for each.
            r.data1 = static_cast<uint8_t>(std::clamp(r.data1 + song.transpose, 0, 127));
        }
    }
    // Read once, so that the whole block is quantized to one grid even if the setting changes
    // meanwhile. 0 means no quantizing.
    const uint16_t grid = play.quantizeGrid.load();
    const uint16_t half = uint16_t(grid / 2);
    int32_t offset = recordOffset(e, e.firstSelected);
    bool moved = false;
    for (int32_t i = e.firstSelected; i < e.blockEnd && i < static_cast<int32_t>(e.events.size()); ++i) {
        EventRecord& r = e.events[size_t(i)];
        if (displayOnly(r)) continue;
        const EventRecord old = r;
        const int32_t before = recordBytes(r);
        const bool channel = !(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND));
        if (channel && (r.kind == 0x80 || r.kind == 0x90)) {
            r.data1 = static_cast<uint8_t>(std::clamp(r.data1 + song.transpose, 0, 127));
            // A note on with velocity 0 is a note off and must keep its 0.
            if (r.kind == 0x90 && r.data2 != 0) {
                // Leveling replaces the recorded velocity by 64 before the adjustment is added:
                // with +10 every note gets 74. The lower bound of 1 keeps a strong negative
                // adjustment from turning a note on into a note off.
                int32_t v = (song.songFlags & SONG_VELOCITY_LEVELING) ? 64 : r.data2;
                r.data2 = static_cast<uint8_t>(std::clamp(v + song.velocityAdjust, 1, 127));
            }
        }
        // Delays from 240 up are not quantized, and an old-style command has no timing byte to
        // change.
        if (grid != 0 && r.delay < 240 && !((r.flags & EV_TRACK_COMMAND) && !(r.flags & EV_META)))
            r.delay = quantizeDelay(r.delay, grid, half);
        fitLength(r);
        const int32_t delta = recordBytes(r) - before;
        if (delta != 0) {
            // A delay of 240 and more takes 0xF8 bytes; the jumps after it follow.
            const EventRecord changed = r;
            // As in spinEdit, the old record stands in the buffer while moveJumps runs.
            r = old;
            moveJumps(e, i + 1, offset, delta);
            r = changed;
            e.workingLength += delta;
            moved = true;
        }
        // Advances by the new size, since the records before the next one already have their final
        // bytes.
        offset += recordBytes(r);
        if (e.selectedCount < 100) rerenderLine(e, i);
    }
    if (moved) refreshEventList(e);  // the indexes after a grown delay moved
    else eventsChanged(e);
    commitEdit(e);
    deselectAll(e);
    enableRange(e.window, ID_EDIT_TIMING, ID_EDIT_MODIFY, false);
    e.dirty = true;
}

void clearTrack(EditorState& e) {
    if (e.dirty && messageBox('C', e.window, "Clear entire track?") != MB_RESULT_YES) return;
    // Comes before the release of the data copies, while the buffer still holds the records that
    // an undo has to bring back.
    beginEdit(e);
    releaseCopies(e.events.data(), static_cast<int32_t>(e.events.size()));
    e.events.clear();
    EventRecord separator;
    separator.flags = SEPARATOR_LINE;
    EventRecord end;
    end.data1 = 0xFC;
    end.flags = EV_MARK | EV_END_OF_TRACK;
    end.length = 2;
    end.reserved20 = LAST_RECORD;
    e.events = {separator, end};
    // Must equal the size of events, since the list index is used directly on the buffer.
    e.lineCount = 2;
    // The whole track goes: saved, it is 00 FC and nothing else.
    e.sectionStart = 0;
    e.sectionTail.clear();
    // The two bytes of the end record; the separator takes none.
    e.workingLength = 2;
    attachEventView(e);
    commitEdit(e);
    e.firstSelected = e.blockEnd = e.selectedCount = 0;
    e.editedRecord = -1;
    enableRange(e.window, ID_EDIT_TIMING, ID_EDIT_MODIFY, false);
    e.dirty = false;
}

// Undo or redo of the working copy; the list and the panel start afresh.
void historyStep(EditorState& e, bool undo) {
    // With nothing to undo or redo, the selection and the panel stay untouched.
    if (!(undo ? undoEdit(e) : redoEdit(e))) return;
    attachEventView(e);
    // The old indexes may now point at other records or past the end, so the selection is dropped
    // together with the panel's record.
    e.firstSelected = e.blockEnd = e.selectedCount = e.selectedBytes = 0;
    e.blockStartMark = 0;
    panelOff(e);
    // Set even if the step leads back to the state last saved; the contents are not compared.
    e.dirty = true;
}

void closeEditor(EditorState& e);

void save(EditorState& e) {
    // The list could not hold all lines of this section, so nothing is written back and the editor
    // closes.
    if (e.tooBig) {
        closeEditor(e);
        return;
    }
    if (isBusy() != 0) return;
    const int t = e.track;
    beginEdit(e);
    fitTailStatus(e);  // the tail's status byte, if it must come back, can be undone as any change
    commitEdit(e);
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(e.workingLength));
    encodeRecords(e.events.data(), static_cast<int32_t>(e.events.size()), bytes);
    // The new track is the untouched part before the section, the encoded section and the tail
    // kept from opening: 100 + 40 + 60 gives 200 bytes. The sum is checked against the buffer's
    // size before the first byte is written, so an overrun leaves the track as it was.
    const int64_t total = int64_t{e.sectionStart} + int64_t(bytes.size()) + int64_t(e.sectionTail.size());
    if (total > tracks.size[t] || tracks.buffer[t] == nullptr) {
        messageBox('E', e.window, "Track overrun");
        return;
    }
    uint8_t* buf = tracks.buffer[t];
    // The tail lives in sectionTail and not in the track buffer, so a section that has grown may
    // overwrite its old place before it is written back behind.
    std::memcpy(buf + e.sectionStart, bytes.data(), bytes.size());
    if (!e.sectionTail.empty())
        std::memcpy(buf + e.sectionStart + bytes.size(), e.sectionTail.data(), e.sectionTail.size());
    song.usedLength[t] = static_cast<int32_t>(total);
    // The length of the whole track, as WM_INITDLG sets it, not just that of the section.
    e.workingLength = static_cast<int32_t>(total);
    trackChanged(t);  // before the count: it counts from the track's index
    positionSong(-1);
    if (appWindows.main) send(appWindows.main, UM_REDRAW, REDRAW_CONTENT);
    resetPositions(0);
    // Two separate states: the song now differs from its file, while the working copy agrees with
    // the track again.
    songModified = true;
    e.dirty = false;
    beep(70, 30);
}

void closeEditor(EditorState& e) {
    // Must come first: the play thread reads records straight from e.events, which is freed below.
    if (blockPlaying(e.track)) waitBlockEnd();
    // Kept in a local because the slot is reset before the window is destroyed.
    const Hwnd dlg = e.window;
    if (dlg) killWindowTimers(dlg);
    // The timer that would have ended the note is gone, so the note off goes out now; otherwise
    // the note would keep sounding.
    sendPendingNoteOff(e);
    clearHistory(e);
    // The references are given up while the records that hold the handles still exist.
    releaseCopies(e.events.data(), static_cast<int32_t>(e.events.size()));
    // Swapping with an empty vector returns the memory, which clear() would keep.
    std::vector<uint8_t>().swap(e.sectionTail);
    std::vector<EventRecord>().swap(e.events);
    editorShared.openEditors.fetch_and(static_cast<uint16_t>(~(1u << e.track)));
    e.tooBig = false;
    e.dirty = false;
    if (appWindows.main) post(appWindows.main, UM_REDRAW, REDRAW_NUMBERS | REDRAW_CONTENT);
    const int track = e.track;
    // Resetting the slot before destroyWindow means that editorOfWindow no longer finds this
    // dialog, so messages during its destruction go to defDlgProc and not to a half-closed editor.
    e = EditorState{};
    e.track = track;
    if (dlg && isWindow(dlg)) {
        dismissDialog(dlg, DID_OK);
        destroyWindow(dlg);
    }
}

// Done and WM_CLOSE.
void done(EditorState& e) {
    if (e.dirty) {
        if (messageBox('C', e.window, "Track data has changed; Quit anyway?") != MB_RESULT_YES) return;
        e.dirty = false;
    }
    if (editorShared.editorPlayState != 0) {
        // A block that steps or moves the banner has to be stopped by the user. Otherwise the
        // block is ended here and the editor closes.
        if (editorShared.stepPlay || editorShared.moveBanner) {
            messageBox('W', e.window, "Please Stop-Play first");
            return;
        }
        if (editorHooks.waitBlockEnd) editorHooks.waitBlockEnd();
        else editorShared.editorPlayState = 0;  // no player is built in: nothing plays
    }
    closeEditor(e);
}

// For the settings in editorShared: the box must show the same in each open editor.
void setAllChecks(uint16_t id, bool on) {
    for (EditorState& o : editors)
        if (o.window) setCheck(o.window, id, on ? 1 : 0);
}

// The flag is toggled here and the box is then set from it; the box's own state is not read. Send
// Event and Auto NoteOff belong to one editor, the other three settings to all of them.
void checkBox(EditorState& e, uint16_t id) {
    switch (id) {
        case ID_EDIT_MOVE_BANNER:
            editorShared.moveBanner = !editorShared.moveBanner;
            setAllChecks(id, editorShared.moveBanner);
            break;
        case ID_EDIT_STEP_PLAY:
            if (editorShared.stepPlay) {
                // The play thread reads this flag anew for each record, so once released the block
                // goes on in time.
                editorShared.stepPlay = false;
                if (editorHooks.stepRelease) editorHooks.stepRelease();
            } else {
                // Stepping also turns on Auto NoteOff, but in this editor alone.
                editorShared.stepPlay = true;
                e.autoNoteOff = true;
                setCheck(e.window, ID_EDIT_AUTO_NOTE_OFF, 1);
            }
            setAllChecks(id, editorShared.stepPlay);
            break;
        case ID_EDIT_SEND_EVENT:
            e.sendEvent = !e.sendEvent;
            setCheck(e.window, id, e.sendEvent ? 1 : 0);
            break;
        case ID_EDIT_AUTO_NOTE_OFF:
            e.autoNoteOff = !e.autoNoteOff;
            setCheck(e.window, id, e.autoNoteOff ? 1 : 0);
            break;
        case ID_EDIT_SHOW_CLIPBOARD:
            editorShared.showClipboard = !editorShared.showClipboard;
            setAllChecks(id, editorShared.showClipboard);
            showClipboardWindow(editorShared.showClipboard, e.window);
            break;
        default: break;
    }
}

// Runs buttons and, through editorKey, keys. The first switch turns away what must not run while
// this editor's block plays; the second carries the command out.
void command(EditorState& e, uint16_t id) {
    const Hwnd dlg = e.window;
    switch (id) {
        case ID_EDIT_SAVE:
        case ID_EDIT_INSERT:
        case ID_EDIT_DELETE:
        case ID_EDIT_CUT:
        case ID_EDIT_PASTE:
        case ID_EDIT_MODIFY:
        case ID_EDIT_CLEAR_TRACK:
        case ID_EDIT_UNDO:
        case ID_EDIT_REDO:
            if (refuseWhilePlaying(e.track, dlg)) return;  // the play thread walks the buffer
            break;
        default: break;
    }
    switch (id) {
        case ID_EDIT_SAVE: save(e); break;
        case ID_EDIT_DONE: done(e); break;
        case ID_EDIT_HELP: uiBackend().showHelp(DLG_TRACK_EDITOR); break;
        case ID_EDIT_START_BLOCK: startBlock(e); break;
        case ID_EDIT_MARK_TO_END: markToEnd(e); break;
        case ID_EDIT_INSERT:
            if (e.selectedCount > 1) {
                messageBox('W', dlg, "Please select only one item to insert after");
            } else if (editorHooks.openInsertDialog) {
                editorHooks.openInsertDialog(e.track);
            } else {
                notAvailable(dlg);
            }
            break;
        case ID_EDIT_DELETE:
            if (deleteBlock(e) == 0) e.dirty = true;
            panelOff(e);
            break;
        case ID_EDIT_CUT:
            // The copy has to come before deleteBlock removes the records from the buffer.
            copyBlock(e);
            if (deleteBlock(e) == 0) e.dirty = true;
            panelOff(e);
            break;
        case ID_EDIT_COPY:
            copyBlock(e);
            deselectAll(e);
            panelOff(e);
            break;
        case ID_EDIT_PASTE: {
            const Clipboard& clip = editorShared.clipboard;
            if (clip.empty()) {
                messageBox('W', dlg, "The Clipboard is empty");
            } else if (e.selectedCount > 1) {
                messageBox('W', dlg, "Please select only one item to paste after");
            } else {
                // The insertion takes the size of the new run from selectedBytes, so the
                // clipboard's total replaces the size of the selection before the call.
                e.selectedBytes = clip.clipboardTotal;
                // A local copy, so that the pointer handed on does not depend on the clipboard
                // staying unchanged during the insertion.
                const std::vector<EventRecord> records = clip.records;
                if (insertRecords(e, records.data(), static_cast<int32_t>(records.size())) == 0) e.dirty = true;
                deselectAll(e);
                panelOff(e);
            }
            break;
        }
        case ID_EDIT_MODIFY: modify(e); break;
        case ID_EDIT_PLAY:
            if (editorHooks.playBlock) editorHooks.playBlock(e.track);
            else notAvailable(dlg);
            break;
        case ID_EDIT_STOP:
            if (editorHooks.stopBlock) editorHooks.stopBlock(e.track);
            else notAvailable(dlg);
            break;
        case ID_EDIT_ALL_NOTES_OFF: notesOff(); break;
        case ID_EDIT_CLEAR_TRACK: clearTrack(e); break;
        case ID_EDIT_UNDO: historyStep(e, true); break;
        case ID_EDIT_REDO: historyStep(e, false); break;
        default: break;
    }
    // Done, or Save on a section that is too big, may have closed the editor; the slot's window is
    // then 0 and there are no buttons left to update.
    if (e.window) updateUndoButtons(e);
}

// Keys of the editor: Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo; in the list Delete, Ctrl+X,
// Ctrl+C and Ctrl+V act as their buttons, when these are enabled. True when the key was used.
bool editorKey(EditorState& e, uint16_t flags, uint16_t ch, uint16_t vk) {
    // WM_CHAR also reports the release of a key, which would run the command a second time.
    if (flags & KC_KEYUP) return false;
    uint16_t id = 0;
    if ((flags & KC_VIRTUALKEY) && vk == VK_DELETE && !(flags & KC_CTRL)) {
        id = ID_EDIT_DELETE;
    } else if (flags & KC_CTRL) {
        switch (ch) {
            case 'z': id = (flags & KC_SHIFT) ? ID_EDIT_REDO : ID_EDIT_UNDO; break;
            case 'y': id = ID_EDIT_REDO; break;
            case 'x': id = ID_EDIT_CUT; break;
            case 'c': id = ID_EDIT_COPY; break;
            case 'v': id = ID_EDIT_PASTE; break;
            default: return false;
        }
    } else {
        return false;
    }
    // The key obeys the state of its button. With the button disabled nothing happens, but the key
    // still counts as used and is not handled further.
    if (!isWindowEnabled(windowFromId(e.window, id))) return true;
    setBusyPointer(1);
    command(e, id);
    setBusyPointer(0);
    return true;
}

// Fills the list from the track when the dialog has opened; false when the editor closed.
bool buildList(EditorState& e) {
    const int t = e.track;
    char title[128];
    char name[TRACK_NAME_SIZE];
    std::memcpy(name, song.trackName[t], TRACK_NAME_SIZE);
    // Ends the name even if all TRACK_NAME_SIZE bytes are filled.
    name[TRACK_NAME_SIZE - 1] = 0;
    std::snprintf(title, sizeof title, "Track Editor - %.12s: Trk %d (%.12s)  Chn %d", songFile.fileName, t + 1, name,
                  int(song.channelMap[t]));
    setWindowText(e.window, title);
    setCheck(e.window, ID_EDIT_MOVE_BANNER, editorShared.moveBanner ? 1 : 0);
    setCheck(e.window, ID_EDIT_STEP_PLAY, editorShared.stepPlay ? 1 : 0);
    setCheck(e.window, ID_EDIT_SEND_EVENT, 1);
    setCheck(e.window, ID_EDIT_AUTO_NOTE_OFF, 1);
    if (!editorShared.clipboardWindow) ensureClipboardWindow();
    else setCheck(e.window, ID_EDIT_SHOW_CLIPBOARD, editorShared.showClipboard ? 1 : 0);
    const int64_t records = std::max<int32_t>(song.usedLength[t], 2048);
    // 24 bytes per record, rounded up to whole 4096-byte blocks. For a used length of 3000 that is
    // 72000, rounded to 73728, which reserves room for 3072 records below.
    e.capacityBytes = static_cast<int32_t>((records * 24 + 4095) / 4096 * 4096);
    spinSetLimits(spin(e, ID_EDIT_TIMING), 0, 239);
    spinSetLimits(spin(e, ID_EDIT_DATA2), 0, 127);
    setControlFont(e.list, "10.System Monospaced");  // the lines' columns line up

    setBusyPointer(1);
    EventList built;
    const int32_t start = located.index[t];
    // The running status in force where the section begins. It has to be read before
    // buildEventList, which moves current[t] on; at the start of the track there is none.
    e.entryStatus = start == 0 ? 0 : current[t].lastStatus;
    const int rc = buildEventList(t, start, e.firstMeasure, e.lastMeasure, built, e.window, false);
    // The same field after the scan: the status in force where the section ends and the tail
    // begins.
    e.tailStatus = current[t].lastStatus;
    if (rc == 8) {
        setBusyPointer(0);
        closeEditor(e);
        return false;
    }
    // The scan may settle on another start than the one asked for; the located position follows,
    // so both name the same byte.
    if (start != built.sectionStart) located.index[t] = built.sectionStart;
    e.sectionStart = built.sectionStart;
    e.sectionTail = std::move(built.sectionTail);
    e.events = std::move(built.records);
    // Reserved after the move, since the move replaces the vector's storage along with its
    // contents.
    e.events.reserve(size_t(e.capacityBytes / 24));
    for (EventRecord& r : e.events) {
        if (r.reserved0 != 0 && !(r.flags & (SEPARATOR_LINE | HEADER_LINE))) {
            // At this point reserved0 is a 1-based index into built.metaData, so 3 means entry 2.
            // It is exchanged for the handle of a private copy, because built is gone when this
            // function returns.
            const std::vector<uint8_t>& data = built.metaData[r.reserved0 - 1];
            r.reserved0 = metaCopyCreate(data.data(), static_cast<int32_t>(data.size()));
        } else {
            r.reserved0 = 0;
        }
    }
    // An editor needs at least the end record: back() below requires one, and so does selecting a
    // line.
    if (e.events.empty()) {
        EventRecord end;
        end.data1 = 0xFC;
        end.flags = EV_MARK | EV_END_OF_TRACK;
        end.length = 2;
        e.events.push_back(end);
    }
    e.events.back().reserved20 |= LAST_RECORD;
    e.lineCount = static_cast<int32_t>(e.events.size());
    attachEventView(e);
    // Fewer lines in the list than records in the buffer means that the list has reached its
    // limit, and list indexes no longer cover the buffer.
    if (listCount(e.list) != e.lineCount) e.tooBig = true;
    e.topLine = built.topLine;
    setBusyPointer(0);
    if (e.tooBig) {
        messageBoxf('E', HWND_DESKTOP, "Track %d is too big; use Song Editor to mark a smaller section", t + 1);
    }
    listSetTopIndex(e.list, e.topLine);
    return true;
}

// The template is laid out for a font of FontMetrics' default measures; a larger font scales it (in
// hundredths) so that the controls' texts fit.
int32_t templateScale() {
    const FontMetrics base;
    const FontMetrics m = uiBackend().fontMetrics(false);
    // The larger of the width and height ratios, so that text fits both ways: a font half as wide
    // again gives 150. The 100 keeps a smaller font from shrinking the layout.
    return std::max({100, m.averageCharWidth * 100 / base.averageCharWidth,
                     m.maxBaselineExtent * 100 / base.maxBaselineExtent});
}

int32_t scaled(int32_t v, int32_t scale) { return v * scale / 100; }

// The editor at another size than its template's: the list takes the difference, the panel keeps
// its place at the top right, Save, Done and Help theirs at the bottom left.
void layoutEditor(EditorState& e, int32_t cx, int32_t cy) {
    const DialogTemplate* t = editorTemplate(DLG_TRACK_EDITOR);
    if (!t || cx <= 0 || cy <= 0) return;
    const ControlTemplate* list = nullptr;
    for (const ControlTemplate& c : t->controls)
        if (c.id == ID_EDIT_LIST) list = &c;
    if (!list) return;
    const int32_t s = templateScale();
    const int32_t tcx = scaled(t->cx, s), tcy = scaled(t->cy, s);
    // The least content: the list with room for a few lines, the panel whole; a smaller window scrolls.
    int32_t panelBottom = 0;
    // Whatever starts at or beyond the list's right edge belongs to the panel. Since y counts
    // upward from the bottom, cy - y is how far down from the top a control reaches; the lowest
    // one sets the height needed.
    for (const ControlTemplate& c : t->controls)
        if (c.x >= list->x + list->cx) panelBottom = std::max(panelBottom, scaled(t->cy - c.y, s) + 8);
    // The template's size with the list cut down to 200 wide; the next line does the same with a
    // height of 120. All other controls keep their full size.
    const int32_t leastCx = tcx + 200 - scaled(list->cx, s);
    const int32_t leastCy = std::max(tcy + 120 - scaled(list->cy, s), panelBottom);
    setLeastSize(e.window, leastCx, leastCy);
    cx = std::max(cx, leastCx);
    cy = std::max(cy, leastCy);
    // Negative when the window is smaller than the template; the list then shrinks by that much,
    // and the minimum above keeps its size positive.
    const int32_t dw = cx - tcx;
    const int32_t dh = cy - tcy;
    for (const ControlTemplate& c : t->controls) {
        const Hwnd w = windowFromId(e.window, c.id);
        if (!w || c.id == ID_LABEL) continue;
        // Keeps a control's distance from the top while y counts from the bottom. At template
        // height 400, a control with y 300 and height 20 has top 80; in a window 500 high it gets
        // y = 500 - 80 - 20 = 400.
        const int32_t top = scaled(t->cy - c.y - c.cy, s);  // from the dialog's top in the template
        WindowPos p{scaled(c.x, s), 0, scaled(c.cx, s), scaled(c.cy, s)};
        if (c.id == ID_EDIT_LIST) {
            // The list must have its new height before y is worked out from it, so that its top
            // edge stays in place.
            p.cx += dw;
            p.cy += dh;
            p.y = cy - top - p.cy;
        } else if (c.x >= list->x + list->cx) {
            p.x += dw;  // the panel: top right
            p.y = cy - top - p.cy;
        } else {
            p.y = scaled(c.y, s);  // below the list: bottom left
        }
        setWindowPos(w, p);
    }
}

void closeForSongChange(int t) {
    // A change to a single track, such as save announces through trackChanged, leaves the editors
    // open; one that replaces the whole song closes them.
    if (t == SONG_CHANGED_ALL) closeAllEditors();
}

}  // namespace

EditorState* editorOfWindow(Hwnd dialog) {
    // Closed slots have window 0, so without this test a 0 handle would match the first of them.
    if (dialog == 0) return nullptr;
    for (EditorState& e : editors)
        if (e.window == dialog) return &e;
    return nullptr;
}

uint16_t openEditorMask() { return editorShared.openEditors.load(); }

bool editorsUnsaved() {
    for (const EditorState& e : editors)
        if (e.window && e.dirty) return true;
    return false;
}

// Closes without asking, and unsaved changes are lost; editorsUnsaved tells a caller beforehand
// whether there are any.
void closeAllEditors() {
    for (EditorState& e : editors)
        if (e.window) closeEditor(e);
}

// Also called from the step-play thread, so it must stay free of window calls and of changes to
// the editor's state. Marks, meta events, commands and display lines are passed over without a
// message.
void sendSelectedEvent(int track, const EventRecord& r) {
    if (track < 0 || track >= TRACK_COUNT) return;
    if (r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND | SEPARATOR_LINE | HEADER_LINE)) return;
    if (r.kind == 0xC0 && song.filter == 3) return;
    const uint8_t map = song.channelMap[track];
    // A channel map of 1 to 16 replaces the recorded channel: kind 0x90 with map 10 is sent as
    // 0x99. Map 0 sends the status as recorded.
    const uint8_t status = map != 0 ? static_cast<uint8_t>(r.kind | (map - 1)) : r.status;
    const bool two = (r.flags & EV_TWO_DATA) != 0;
    sendCommand(MPU_SEND_CHANNEL_MESSAGE, 0);
    sendByte(status, 0);
    // The 3 goes with the last byte of the message, which is data1 for an event with one data byte
    // and data2 otherwise.
    sendByte(r.data1, two ? 0 : 3);
    if (two) sendByte(r.data2, 3);
}

void openTrackEditor(int track, uint16_t firstMeasure, uint16_t lastMeasure, Hwnd owner) {
    if (track < 0 || track >= TRACK_COUNT) return;
    if (isBusy() != 0) return;
    addTrackChangeListener(closeForSongChange);
    EditorState& e = editors[track];
    // A track has at most one editor. If it is open it comes to the front, and the measures asked
    // for are not applied.
    if (e.window && isWindow(e.window)) {
        bringToTop(e.window);
        setFocus(e.list);
        return;
    }
    if (song.usedLength[track] > 0 && tracks.buffer[track] && tracks.buffer[track][0] == 0xF0) {
        messageBox('E', owner ? owner : appWindows.main.load(), "This track contains SysEx data");
        return;
    }
    // A fresh slot before the dialog exists, because WM_INITDLG and UM_BUILD_LIST already read the
    // track and the measures from it.
    e = EditorState{};
    e.track = track;
    clearHistory(e);  // nothing of an earlier editor of the track is undone in this one
    e.firstMeasure = firstMeasure;
    e.lastMeasure = lastMeasure;
    editorShared.openEditors.fetch_or(static_cast<uint16_t>(1u << track));
    if (appWindows.main) post(appWindows.main, UM_REDRAW, REDRAW_NUMBERS);
    const Hwnd dlg = loadDialog(HWND_DESKTOP, appWindows.main, EDITMsgProc, DLG_TRACK_EDITOR, MParam(track));
    if (!dlg) {
        // The bit was set before the dialog was loaded, so a failure has to take it back or the
        // track would count as open.
        editorShared.openEditors.fetch_and(static_cast<uint16_t>(~(1u << track)));
        e = EditorState{};
        return;
    }
    // The window is 0 if buildList closed the editor during WM_INITDLG; there is nothing to show
    // then.
    if (e.window) showWindow(dlg, true);
}

MResult EDITMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    // Handled before the lookup below, because the slot does not know its window until this
    // message has stored it. Earlier messages go to defDlgProc.
    if (msg == WM_INITDLG) {
        const int t = static_cast<int>(mp2);
        EditorState& e = editors[t];
        // Stored before UM_BUILD_LIST is sent, since that message finds its editor by this handle.
        e.window = hwnd;
        e.list = windowFromId(hwnd, ID_EDIT_LIST);
        if (appWindows.main) centreWindow(hwnd, appWindows.main);
        {
            // Editors opened together are cascaded, each one in view.
            Hwnd others[TRACK_COUNT];
            for (int k = 0; k < TRACK_COUNT; ++k) others[k] = k == t ? Hwnd(0) : editors[k].window;
            cascadeWindow(hwnd, others, TRACK_COUNT);
        }
        e.workingLength = song.usedLength[t];
        editorShared.moveBanner = false;
        setAllChecks(ID_EDIT_MOVE_BANNER, false);  // the box stays equal in every editor
        send(hwnd, UM_BUILD_LIST);
        // On a screen lower than the editor (2x scale, a small screen) it takes the screen's height
        // less a title bar; the list gives up the lines.
        WindowPos size = windowPos(hwnd);
        const int32_t s = templateScale();
        if (const DialogTemplate* tp = editorTemplate(DLG_TRACK_EDITOR); tp && s > 100) {
            size.cx = scaled(tp->cx, s);
            size.cy = scaled(tp->cy, s);
        }
        const WindowPos screen = desktopSize();
        if (screen.cy > 0 && size.cy > screen.cy - TITLE_ALLOWANCE) size.cy = std::max(1, screen.cy - TITLE_ALLOWANCE);
        if (screen.cx > 0 && size.cx > screen.cx) size.cx = screen.cx;
        setWindowPos(hwnd, size);
        // Lays out the controls for the final size, scaled and limited to the screen, and sets the
        // least size.
        layoutEditor(e, size.cx, size.cy);
        return 0;
    }
    EditorState* ep = editorOfWindow(hwnd);
    if (!ep) return defDlgProc(hwnd, msg, mp1, mp2);
    EditorState& e = *ep;
    switch (msg) {
        case UM_BUILD_LIST:
            buildList(e);
            return 0;
        case WM_SIZE:
            layoutEditor(e, shortLow(mp2), shortHigh(mp2));
            return 0;
        case UM_DESELECT:
            // The message may arrive after the button release has already dropped the line, or
            // after the selection has grown into a block; both have cleared the flag.
            if (e.deselectPending) {
                deselectAll(e);
                e.deselectPending = false;
            }
            return 0;
        case WM_CONTROL: {
            const uint16_t id = shortLow(mp1);
            const uint16_t code = shortHigh(mp1);
            if (id == ID_EDIT_LIST && code == LN_SELECT) selectionChanged(e);
            else if (id == ID_EDIT_TIMING || id == ID_EDIT_DATA1 || id == ID_EDIT_DATA2) spinChanged(e, id, code);
            else if (code == BN_CLICKED) checkBox(e, id);
            return 0;
        }
        case WM_COMMAND:
            setBusyPointer(1);
            command(e, shortLow(mp1));
            setBusyPointer(0);
            return 0;
        case WM_TIMER:
            if (shortLow(mp1) == TIMER_NOTE_OFF) sendPendingNoteOff(e);
            return 0;
        case WM_HELP:
            uiBackend().showHelp(DLG_TRACK_EDITOR);
            return 0;
        case WM_CLOSE:
            done(e);
            return 0;
        case UM_STEP_BANNER:
        case UM_STEP_ENDED: return stepPlayMessage(hwnd, msg, mp1, mp2);
        case WM_DESTROY:
            // Reached when the dialog is destroyed while its slot is still open; closeEditor, in
            // contrast, ends the run before it destroys the window.
            stepPlayDialogGone(hwnd);
            return defDlgProc(hwnd, msg, mp1, mp2);
        case WM_BUTTON1UP:
            if (e.deselectPending) {
                deselectAll(e);
                e.deselectPending = false;
            }
            return 0;
        case WM_BUTTON2DOWN:
            // Mouse button 2 acts as the Start Block button, and only while that button is
            // enabled.
            if (isWindowEnabled(windowFromId(hwnd, ID_EDIT_START_BLOCK))) startBlock(e);
            return 0;
        case WM_BUTTON2DBLCLK:
            if (editorShared.stepPlay && editorHooks.stepRelease) editorHooks.stepRelease();
            return 0;
        case WM_CHAR:
            if (editorKey(e, shortLow(mp1), shortLow(mp2), shortHigh(mp2))) return 1;
            // Tested on the press alone, so that one stroke of the key plays one record and not a
            // second at its release.
            if ((shortLow(mp1) & KC_CHAR) && !(shortLow(mp1) & KC_KEYUP) && shortLow(mp2) == '+' &&
                editorShared.stepPlay && editorHooks.stepRelease) {
                editorHooks.stepRelease();
                return 1;  // used
            }
            return 0;
        default: return defDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl

// The Track Event Editors' state: one EditorState per track with its event buffer, the state shared
// by all editors and the clipboard. Window thread, except where a field says the step-play thread reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "eventeditor/event_line.h"
#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "sequencer/track_store.h"
#include "ui/types.h"

namespace vrl {

// The editor's private message that builds the list after WM_INITDLG.
constexpr uint32_t UM_BUILD_LIST = 0x1000 + 1;

// Where a line stands: its event's track index and the measure counters before it.
struct LinePlace {
    uint32_t index = 0;
    int16_t measureNumber = 1;
    int32_t measureTicks = 0;  // as the END MEASURE line shows them, but not bounded to 16 bits
};

// One editor; the entry of a track without an editor has window 0.
struct EditorState {
    Hwnd window = 0;
    Hwnd list = 0;                        // control 117
    int track = -1;
    uint16_t firstMeasure = 0;
    uint16_t lastMeasure = 9999;
    std::vector<EventRecord> events;      // the event buffer: record i is line i
    std::vector<LinePlace> places;        // the view's count of the lines' places (see placesStale)
    int32_t placesCounted = 0;            // places[0, placesCounted) hold
    bool placesStale = true;              // set by every change of events: counted afresh
    int32_t capacityBytes = 0;            // the buffer's size in whole 4096-byte pages
    int32_t lineCount = 0;
    int32_t firstSelected = 0;
    int32_t blockEnd = 0;                 // line after the block's last line
    int32_t selectedCount = 0;
    int32_t selectedBytes = 0;
    int32_t blockStartMark = 0;           // 0: none
    int32_t editedRecord = -1;            // the record of the detail panel (blockEnd - 1); -1 none
    int32_t sectionStart = 0;
    std::vector<uint8_t> sectionTail;
    uint8_t entryStatus = 0;              // channel status in force where the section starts (0: none)
    uint8_t tailStatus = 0;               // channel status in force where the tail starts
    int32_t workingLength = 0;
    int32_t topLine = 0;
    bool dirty = false;
    bool tooBig = false;
    bool sendEvent = true;
    bool autoNoteOff = true;
    bool deselectPending = false;
    uint8_t pendingNoteOff = 0xFF;        // note of the Auto NoteOff timer; 0xFF none
    uint8_t pendingNoteStatus = 0;
};

// The clipboard, one for the program.
struct Clipboard {
    std::vector<EventRecord> records;     // display-only records included
    int32_t clipboardTotal = 0;           // bytes of the copied events in a track
    bool empty() const { return records.empty(); }
};

// State shared by all editors.
struct EditorShared {
    std::atomic<uint16_t> openEditors{0};   // bit per track with an open editor
    int32_t selectionOffset = 0;            // bytes before the first selected line (editor used last)
    std::atomic<bool> moveBanner{false};    // read by the step-play thread
    std::atomic<bool> stepPlay{false};      // read by the step-play thread
    bool showClipboard = false;
    std::atomic<uint8_t> editorPlayState{0};  // 0 idle, 1 a block plays (or the editor selects), 2 stop
    // Set by the caller of insertRecords for an insertion that must correct no distance (an XFER
    // whose distance the user gave); insertRecords and deleteBlock clear it when they return.
    bool skipNextTransferAdjust = false;
    Hwnd clipboardWindow = 0;               // dialog 2300
    Clipboard clipboard;
};

extern EditorState editors[TRACK_COUNT];
extern EditorShared editorShared;

// What other parts fill in: the insert dialogs and step play (null: "not available yet").
struct EditorHooks {
    void (*openInsertDialog)(int track) = nullptr;  // "Insert..." with one line selected
    void (*playBlock)(int track) = nullptr;         // button 139
    void (*stopBlock)(int track) = nullptr;         // button 140
    void (*stepRelease)() = nullptr;                // "+" key, button 2 double click: one step
    // Done while a block plays (neither "Step-play (+)" nor "Move banner" on): editorPlayState 2,
    // then wait until the step-play thread has ended.
    void (*waitBlockEnd)() = nullptr;
};
extern EditorHooks editorHooks;

// Opens the editor of track t on the measures firstMeasure to lastMeasure of its section, which
// starts at the track's located index (0 and 9999: the whole track). Brings an open one to the front.
void openTrackEditor(int track, uint16_t firstMeasure, uint16_t lastMeasure, Hwnd owner);

// The tracks with an open editor, and whether any editor holds unsaved changes.
uint16_t openEditorMask();
bool editorsUnsaved();

// Closes every open editor without asking (song clear).
void closeAllEditors();

// The editor of a dialog window; null when the window is none of them.
EditorState* editorOfWindow(Hwnd dialog);

// Bytes the record takes in the track (0 for a display-only record); a meta event held whole
// counts all its data.
int32_t recordBytes(const EventRecord& r);

// The byte offset of record i from the section's start (the sum of the bytes of records 0 to i - 1).
int32_t recordOffset(const EditorState& e, int32_t i);

// Sends one channel event to the MIDI output (Send Event and step play). Any thread; no allocation.
void sendSelectedEvent(int track, const EventRecord& r);

}  // namespace vrl

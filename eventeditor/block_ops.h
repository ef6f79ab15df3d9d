// Block operations on an editor's event buffer and its list: insertion, deletion, copying to the
// clipboard, jump distance correction, and the private copies of meta event data. Window thread.
#pragma once

#include <cstdint>
#include <vector>

#include "eventeditor/editor_state.h"
#include "eventeditor/meta_copies.h"

namespace vrl {

// Inserts count records after line firstSelected, with their lines, and renumbers the list;
// e.selectedBytes becomes the bytes of the inserted events. The editor takes its own references to
// the records' data copies (a caller that made a copy with metaCopyCreate releases its own). 0, or
// 8 when nothing was inserted (the message was shown, or the user declined to leave a measure of
// another length than it has). Running status is repaired on both sides.
[[nodiscard]] int insertRecords(EditorState& e, const EventRecord* records, int32_t count);

// Deletes the block (firstSelected to blockEnd - 1). The time of the removed events goes to the next
// remaining event of their measure, so that the events after the block keep their places; whole
// measures removed take their time along. Notes of which the block holds one end: the user may have
// their other ends deleted too. 0, or 8 when the user declined.
[[nodiscard]] int deleteBlock(EditorState& e);

// Note ons (velocity above 0) and note offs (or note ons of velocity 0), and their partners: a note
// on's note off is the next note off of its key and channel. -1: none.
bool isNoteOn(const EventRecord& r);
bool isNoteOff(const EventRecord& r);
int32_t matchingNoteOff(const EditorState& e, int32_t on);
int32_t matchingNoteOn(const EditorState& e, int32_t off);

// Record i's delay becomes `delay` (whole 240s as NULL TIMEs put before it); the jumps after it
// follow a change of its size.
void setDelay(EditorState& e, int32_t i, int32_t delay);
// An old-style track command has no timing byte to carry a delay; display-only records neither.
bool carriesDelay(const EventRecord& r);
// The first record from i on that carries a delay; the last record when none.
int32_t nextEvent(const EditorState& e, int32_t i);

// The separator lines a list built from the track would show: one before each header line, before
// END OF TRACK and before what stands at track index 0, one after each END MEASURE.
void fitSeparators(EditorState& e);

// Copies the block to the clipboard and refills the clipboard window's list.
void copyBlock(EditorState& e);

// Corrects the distances of the jumps after the edit point of e for selectedBytes inserted ('+')
// after the selected line or deleted ('-') at firstSelected.
void adjustTransfer(EditorState& e, char mode);

// Jumps (XFER, REST) at records from `from` on and in the section tail follow an insertion of n
// bytes at section offset p (n < 0: a deletion of -n bytes from p on); all of them lie after p. A
// target inside a deleted range moves to the place of the deletion.
void moveJumps(EditorState& e, int32_t from, int32_t p, int32_t n);

// Before Save: when the section now ends with another channel status than the one the tail's first
// event relies on in running status, that event takes its status byte.
void fitTailStatus(EditorState& e);

// Renumbers the lines after records were inserted or deleted.
void refreshEventList(EditorState& e);

// Renders record i with its own index into its line (display-only records keep theirs).
void rerenderLine(EditorState& e, int32_t i);

// The clipboard window (dialog 2300): created hidden by the first editor, then shown or hidden.
void ensureClipboardWindow();
void showClipboardWindow(bool show, Hwnd beside = 0);

}  // namespace vrl

// The event list as a view of an editor's records: the list control asks for line i when it shows
// it, and the line is formatted then from record i and its place in the section. Window thread.
#pragma once

#include <cstdint>
#include <string>

#include "eventeditor/editor_state.h"

namespace vrl {

// The list control of e shows e.events through the view (its selection is cleared).
void attachEventView(EditorState& e);

// The records changed: places are counted again when a line is next asked for, and the list
// redraws what it shows.
void eventsChanged(EditorState& e);

// The text of line i: a separator line is SEPARATOR_TEXT, a header line the event's header.
std::string eventLineText(EditorState& e, int32_t i);

// The track index of record i's event (the section start plus the bytes before it).
uint32_t eventIndexOf(EditorState& e, int32_t i);

// Where record i stands: its index, its measure's number and the ticks of its measure before its
// own delay (i in range).
const LinePlace& linePlace(EditorState& e, int32_t i);

}  // namespace vrl

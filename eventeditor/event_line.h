// The line renderer of the event lists: one EventRecord into the text of its list line.
// User-interface thread only; the texts live in one shared render state.
#pragma once

#include <cstdint>

#include "sequencer/track_store.h"
#include "ui/types.h"

namespace vrl {

// formatEventLine results
constexpr int LINE_PLAIN = 0;
constexpr int LINE_END_OF_TRACK = 1;
constexpr int LINE_END_MEASURE = 2;
constexpr int LINE_WITH_HEADER = 4;  // headerText belongs before the event line in lineText
constexpr int LINE_NONE = 8;         // display-only record; nothing written
constexpr int LINE_UNKNOWN = 20;     // no known kind; the error was shown

// Editor bits of EventRecord.flags and reserved20.
constexpr uint8_t SEPARATOR_LINE = 0x01;
constexpr uint8_t HEADER_LINE = 0x02;
constexpr uint32_t LAST_RECORD = 0x80;  // in the first byte of reserved20
// In reserved20: the event shows its status (flags 0x80 clear) but has no status byte in the track;
// it follows a meta event, after which the scanner makes the running status explicit.
constexpr uint32_t IMPLICIT_STATUS = 0x40;

// The separator line's text: the one character 0x07.
constexpr char SEPARATOR_TEXT[] = "\x07";

// Shared by every list; each caller resets the counters at the start of a pass.
struct RenderState {
    int16_t measureNumber = 1;  // number shown by the next END MEASURE line
    int16_t measureTicks = 0;   // ticks since the last END MEASURE line
    char lineText[96] = {};
    char headerText[48] = {};
    char noteText[16] = {};
};
extern RenderState render;

// Renders record r, whose event lies at byte `index` of its track, into render.lineText (and
// render.headerText); errors are shown with `owner` (0: the main client window; HWND_QUIET: none).
int formatEventLine(const EventRecord& r, uint32_t index, Hwnd owner = 0);
constexpr Hwnd HWND_QUIET = ~Hwnd{0};

// As formatEventLine without writing the texts: the result and the measure counters only.
int eventLineKind(const EventRecord& r, uint32_t index, Hwnd owner = 0);

// "C3/60" with the number, "C3" without (octave = note / 12 - 2).
const char* noteName(uint8_t note, bool withNumber);

// Display name of a controller number.
const char* controllerName(uint8_t number);

}  // namespace vrl

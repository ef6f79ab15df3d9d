// The event list of a track section: its lines and the record behind each line, as the Track
// Event Editor, its clipboard window and vrltool show them. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/track_store.h"
#include "ui/types.h"

namespace vrl {

// Lines and records in list order (line i is record i). The record of a meta event or track command
// holds in reserved0 1 + the position of its data copy in metaData (all its data bytes; an
// old-style command's five bytes).
struct EventList {
    std::vector<std::string> lines;
    std::vector<EventRecord> records;
    std::vector<std::vector<uint8_t>> metaData;
    int32_t sectionStart = 0;          // index of the first listed event
    std::vector<uint8_t> sectionTail;  // the track's bytes after the section
    int32_t topLine = 0;               // line of the event at the track's read index
};

// Builds the list of track t's section that starts at byte startIndex and runs from measure
// firstMeasure to lastMeasure (0 and 9999 for a whole track). 0; 8 after "Invalid data (T%d) at
// index %u" (the list is then not to be used); LINE_UNKNOWN when an unknown event ended the list
// early (messages owned by `owner`, 0: the main client window).
// The track's read index is left as it was. Without lines only the records are built.
[[nodiscard]] int buildEventList(int t, int32_t startIndex, uint16_t firstMeasure, uint16_t lastMeasure,
                                 EventList& out, Hwnd owner = 0, bool withLines = true);

// True for a separator line's text.
bool isSeparatorLine(const std::string& text);

}  // namespace vrl

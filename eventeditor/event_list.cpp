/*
 * Scans a section of a track and turns each event into list lines with one record behind each
 * line. buildEventList borrows the track's shared cursor for the scan and puts its index, limit
 * and source back at the end. appendEventLine takes the event from current[t] and its text from
 * the render state, so it has to run before the next scan or format call. Texts and records are
 * appended in pairs, which keeps line i and record i together.
 */
#include "eventeditor/event_list.h"

#include <algorithm>
#include <cstring>

#include "eventeditor/event_line.h"
#include "ui/app_windows.h"
#include "sequencer/scanner.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Stores track t's current record as the next record and appends its line (or lines).
void appendEventLine(EventList& out, int t, int code, uint32_t eventIndex, bool withLines, bool separatorOnly = false) {
    // Events with a header and END OF TRACK are set off by a separator, and so is an event at byte
    // 0.
    if (code != 0 || eventIndex == 0) {
        if (withLines) out.lines.emplace_back(SEPARATOR_TEXT);
        EventRecord separator{};
        separator.flags = SEPARATOR_LINE;
        out.records.push_back(separator);
    }
    if (withLines) out.lines.emplace_back(separatorOnly ? SEPARATOR_TEXT : code == LINE_WITH_HEADER ? render.headerText : render.lineText);
    EventRecord r = current[t];
    if (r.flags & (EV_META | EV_TRACK_COMMAND)) {
        // The event's own data, whole: a meta event's every byte (also past the 250 the scanner
        // honours), an old-style command's five bytes.
        const uint8_t* buf = cursor[t].buffer;
        // An old-style command's five bytes follow the byte at its index; a meta event replaces
        // both values below.
        const uint8_t* data = buf + eventIndex + 1;
        int32_t size = 5;
        if (r.flags & EV_META) {
            const int32_t at = scanner.dataPosition[t];
            data = buf + at;
            // The byte before the data is taken as its full length. With data at 20 and 200 in
            // byte 19, bytes 20 to 219 are copied; if that ran past the limit, the scanner's
            // dataLength is used instead.
            size = at > 0 ? buf[at - 1] : r.dataLength;
            if (at + size > cursor[t].limit) size = r.dataLength;
        }
        out.metaData.emplace_back(data, data + size);
        // Read after the append, so the first copy gets 1.
        r.reserved0 = static_cast<uint32_t>(out.metaData.size());
    }
    // An event that shows its status but takes only 3 bytes with two data bytes, or 2 with one,
    // has no room for a status byte beside its timing.
    if (!(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND | EV_RUNNING_STATUS)) &&
        r.length == ((r.flags & EV_TWO_DATA) ? 3 : 2))
        r.reserved20 |= IMPLICIT_STATUS;
    if (code == LINE_WITH_HEADER) {
        r.flags |= HEADER_LINE;
        // Header and separator copies take no bytes in the track; the event's length counts once,
        // in its own record.
        r.length = 0;
    }
    if (separatorOnly) {
        r.flags |= SEPARATOR_LINE;
        r.length = 0;
    }
    out.records.push_back(r);
}

}  // namespace

bool isSeparatorLine(const std::string& text) { return text == SEPARATOR_TEXT; }

int buildEventList(int t, int32_t startIndex, uint16_t firstMeasure, uint16_t lastMeasure, EventList& out,
                   Hwnd owner, bool withLines) {
    out = EventList{};
    if (t < 0 || t >= TRACK_COUNT) return 8;
    if (owner == 0) owner = appWindows.main;
    TrackCursor& c = cursor[t];
    const int32_t savedIndex = c.index;
    const int32_t savedLimit = c.limit;
    const uint8_t savedSource = c.source;
    const int32_t topIndex = savedIndex;
    out.sectionStart = startIndex;
    // A rough guess of one record per three bytes, so 3000 bytes reserve 1016. The max keeps a
    // start past the used length from becoming a huge unsigned size.
    if (!withLines) out.records.reserve(size_t(std::max(0, song.usedLength[t] - startIndex)) / 3 + 16);
    const int32_t used = song.usedLength[t];
    // Returns an empty list with 0 before the cursor is touched, so there is nothing to put back.
    if (tracks.buffer[t] == nullptr || (used > 0 && tracks.buffer[t][0] == 0xF0)) return 0;

    render.measureNumber = static_cast<int16_t>(firstMeasure + 1);
    render.measureTicks = 0;
    c.buffer = tracks.buffer[t];
    c.limit = used;
    c.source = SOURCE_TRACK;
    c.index = startIndex;
    setStatusReset(t);

    // A section that begins with a zero-delay END MEASURE starts after it.
    if (scanNext(t) == SCAN_OK && (current[t].flags & EV_MARK) && current[t].data1 == 0xF9 && current[t].delay == 0) {
        out.sectionStart = c.index;
    } else {
        // Undoes the trial scan. A scan that failed also comes here, and the loop then meets the
        // same failure and reports it.
        c.index = startIndex;
        setStatusReset(t);
    }

    int rc = 0;
    for (;;) {
        const int32_t pos = c.index;
        if (scanNext(t) != SCAN_OK) {
            messageBoxf('E', owner, "Invalid data (T%d) at index %u", t + 1, static_cast<unsigned>(c.index));
            rc = 8;
            break;
        }
        // Taken before the event's own lines are added: with 12 lines so far, topLine is 11, the
        // line just above the event.
        if (pos == topIndex) out.topLine = out.lines.empty() ? 0 : static_cast<int32_t>(out.lines.size()) - 1;
        const uint32_t eventIndex = static_cast<uint32_t>(pos);
        const int code = withLines ? formatEventLine(current[t], eventIndex, owner)
                                   : eventLineKind(current[t], eventIndex, owner);
        if (code == LINE_UNKNOWN) {
            rc = LINE_UNKNOWN;
            c.index = pos;  // the event stays in the tail, so that a save keeps it
            break;
        }
        if (code == LINE_END_MEASURE) {
            // Passed as code 0, so no separator goes before it unless it lies at byte 0; the
            // second call adds one after it.
            appendEventLine(out, t, 0, eventIndex, withLines);
            appendEventLine(out, t, 0, eventIndex, withLines, true);
        } else {
            appendEventLine(out, t, code, eventIndex, withLines);
            // The first call stored the header line, this one stores the event itself.
            if (code == LINE_WITH_HEADER) appendEventLine(out, t, 0, eventIndex, withLines);
        }
        // END MEASURE has already moved the number on: with lastMeasure 4, closing measure 4 makes
        // it 5 and ends the list.
        if (lastMeasure < render.measureNumber || (current[t].flags & EV_END_OF_TRACK)) break;
    }
    if (rc != 8 && c.index < used) out.sectionTail.assign(tracks.buffer[t] + c.index, tracks.buffer[t] + used);
    if (!out.records.empty()) out.records.back().reserved20 |= LAST_RECORD;
    c.index = savedIndex;
    c.limit = savedLimit;
    c.source = savedSource;
    return rc;
}

}  // namespace vrl

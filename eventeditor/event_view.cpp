/*
 * Formats the lines of the event list when they are asked for, from an editor's records.
 * countPlaces remembers the track index and measure counters before each record and counts only as
 * far as the requested line. eventLineText lends these counters to the shared render state,
 * formats the line and puts the old ones back. A change of e.events must be followed by
 * eventsChanged or attachEventView, since a change that keeps the number of records would
 * otherwise go on using old places.
 */
#include "eventeditor/event_view.h"

#include <algorithm>

#include "eventeditor/event_line.h"
#include "ui/controls.h"

namespace vrl {

namespace {

// Counts the places of records up to `last` (those before it first), once after a change: each
// record's index and the measure counters before it. A line drawn near the top costs no count of
// the lines below it.
void countPlaces(EditorState& e, int32_t last) {
    if (e.placesStale || e.places.size() != e.events.size()) {
        e.places.resize(e.events.size());
        e.placesCounted = 0;
        e.placesStale = false;
    }
    const int32_t n = static_cast<int32_t>(e.events.size());
    last = std::min(last, n - 1);
    // Also leaves here for a negative line and an empty buffer, where last is -1.
    if (last < e.placesCounted) return;
    const RenderState saved = render;
    LinePlace p{static_cast<uint32_t>(e.sectionStart), static_cast<int16_t>(e.firstMeasure + 1), 0};
    int32_t i = e.placesCounted;
    // A place holds the counters before its record, so the last counted record is run once more to
    // get those after it. With 10 places counted, record 9 is replayed and counting goes on at 10.
    if (i > 0) {
        // Where the last counted record leaves the counters.
        p = e.places[size_t(i) - 1];
        render.measureNumber = p.measureNumber;
        render.measureTicks = static_cast<int16_t>(p.measureTicks);
        const EventRecord& r = e.events[size_t(i) - 1];
        if (eventLineKind(r, p.index, HWND_QUIET) == LINE_END_MEASURE) p.measureTicks = 0;
        else if (!(r.flags & (SEPARATOR_LINE | HEADER_LINE))) p.measureTicks += r.delay;
        p.index += static_cast<uint32_t>(recordBytes(r));
        p.measureNumber = render.measureNumber;
    }
    render.measureNumber = p.measureNumber;
    render.measureTicks = static_cast<int16_t>(p.measureTicks);
    for (; i <= last; ++i) {
        const EventRecord& r = e.events[size_t(i)];
        // Stored before the record is counted. measureTicks comes from p, which keeps the full sum
        // where render has only 16 bits.
        e.places[size_t(i)] = LinePlace{p.index, render.measureNumber, p.measureTicks};
        if (eventLineKind(r, p.index, HWND_QUIET) == LINE_END_MEASURE) p.measureTicks = 0;
        else if (!(r.flags & (SEPARATOR_LINE | HEADER_LINE))) p.measureTicks += r.delay;
        p.index += static_cast<uint32_t>(recordBytes(r));
    }
    e.placesCounted = last + 1;
    // Only the counters need putting back, because eventLineKind writes no texts.
    render.measureNumber = saved.measureNumber;
    render.measureTicks = saved.measureTicks;
}

}  // namespace

uint32_t eventIndexOf(EditorState& e, int32_t i) {
    countPlaces(e, i);
    if (i < 0 || size_t(i) >= e.places.size()) return 0;
    return e.places[size_t(i)].index;
}

// Unlike eventIndexOf, this makes no range check.
const LinePlace& linePlace(EditorState& e, int32_t i) {
    countPlaces(e, i);
    return e.places[size_t(i)];
}

std::string eventLineText(EditorState& e, int32_t i) {
    if (i < 0 || size_t(i) >= e.events.size()) return {};
    const EventRecord& r = e.events[size_t(i)];
    if (r.flags & SEPARATOR_LINE) return SEPARATOR_TEXT;
    countPlaces(e, i);
    const LinePlace& p = e.places[size_t(i)];
    const int16_t number = render.measureNumber;
    const int16_t ticks = render.measureTicks;
    render.measureNumber = p.measureNumber;
    render.measureTicks = static_cast<int16_t>(p.measureTicks);
    std::string text;
    if (r.flags & HEADER_LINE) {
        EventRecord event = r;
        // With HEADER_LINE left set, formatEventLine would return LINE_NONE and headerText would
        // still hold an earlier event's header.
        event.flags &= ~(HEADER_LINE | EV_RUNNING_STATUS);
        text = formatEventLine(event, p.index, HWND_QUIET) == LINE_UNKNOWN ? "?" : render.headerText;
    } else {
        // HWND_QUIET keeps message boxes from opening while the list is drawn; an unknown event
        // shows as "?".
        text = formatEventLine(r, p.index, HWND_QUIET) == LINE_UNKNOWN ? "?" : render.lineText;
    }
    render.measureNumber = number;
    render.measureTicks = ticks;
    return text;
}

void attachEventView(EditorState& e) {
    e.placesStale = true;
    const int track = e.track;
    // The callback keeps the track number and looks the editor up on each call, so e has to be the
    // entry editors[e.track].
    listSetItemSource(e.list, static_cast<int32_t>(e.events.size()),
                      [track](int32_t i) { return eventLineText(editors[track], i); });
}

void eventsChanged(EditorState& e) {
    e.placesStale = true;
    listItemsChanged(e.list);
}

}  // namespace vrl

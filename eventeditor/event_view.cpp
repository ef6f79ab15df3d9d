#include "eventeditor/event_view.h"

#include "eventeditor/event_line.h"
#include "ui/controls.h"

namespace vrl {

namespace {

// Counts every record's place once after a change: its index and the measure counters before it.
void countPlaces(EditorState& e) {
    if (!e.placesStale && e.places.size() == e.events.size()) return;
    e.places.resize(e.events.size());
    const RenderState saved = render;
    render.measureNumber = static_cast<int16_t>(e.firstMeasure + 1);
    render.measureTicks = 0;
    uint32_t index = static_cast<uint32_t>(e.sectionStart);
    int32_t ticks = 0;
    for (size_t i = 0; i < e.events.size(); ++i) {
        const EventRecord& r = e.events[i];
        e.places[i] = LinePlace{index, render.measureNumber, ticks};
        if (eventLineKind(r, index, HWND_QUIET) == LINE_END_MEASURE) ticks = 0;
        else if (!(r.flags & (SEPARATOR_LINE | HEADER_LINE))) ticks += r.delay;
        index += static_cast<uint32_t>(recordBytes(r));
    }
    render.measureNumber = saved.measureNumber;
    render.measureTicks = saved.measureTicks;
    e.placesStale = false;
}

}  // namespace

uint32_t eventIndexOf(EditorState& e, int32_t i) {
    countPlaces(e);
    if (i < 0 || size_t(i) >= e.places.size()) return 0;
    return e.places[size_t(i)].index;
}

const LinePlace& linePlace(EditorState& e, int32_t i) {
    countPlaces(e);
    return e.places[size_t(i)];
}

std::string eventLineText(EditorState& e, int32_t i) {
    if (i < 0 || size_t(i) >= e.events.size()) return {};
    const EventRecord& r = e.events[size_t(i)];
    if (r.flags & SEPARATOR_LINE) return SEPARATOR_TEXT;
    countPlaces(e);
    const LinePlace& p = e.places[size_t(i)];
    const int16_t number = render.measureNumber;
    const int16_t ticks = render.measureTicks;
    render.measureNumber = p.measureNumber;
    render.measureTicks = static_cast<int16_t>(p.measureTicks);
    std::string text;
    if (r.flags & HEADER_LINE) {
        EventRecord event = r;
        event.flags &= ~(HEADER_LINE | EV_RUNNING_STATUS);
        text = formatEventLine(event, p.index, HWND_QUIET) == LINE_UNKNOWN ? "?" : render.headerText;
    } else {
        text = formatEventLine(r, p.index, HWND_QUIET) == LINE_UNKNOWN ? "?" : render.lineText;
    }
    render.measureNumber = number;
    render.measureTicks = ticks;
    return text;
}

void attachEventView(EditorState& e) {
    e.placesStale = true;
    const int track = e.track;
    listSetItemSource(e.list, static_cast<int32_t>(e.events.size()),
                      [track](int32_t i) { return eventLineText(editors[track], i); });
}

void eventsChanged(EditorState& e) {
    e.placesStale = true;
    listItemsChanged(e.list);
}

}  // namespace vrl

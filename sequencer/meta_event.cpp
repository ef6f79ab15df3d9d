#include "sequencer/meta_event.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devlink/engine_sink.h"
#include "sequencer/scanner.h"
#include "sequencer/song_values.h"
#include "sequencer/track_names.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"

namespace vrl {

std::atomic<bool> loading{false};

namespace {

// Null for a type without a label; showText is called only for the five types listed here.
const char* textLabel(uint8_t type) {
    switch (type) {
        case 1: return "General Text";
        case 2: return "Copyright";
        case 5: return "Lyric text";
        case 6: return "Marker Text";
        case 7: return "Cue Point";
        default: return nullptr;
    }
}

void showText(const char* label, int target, const uint8_t* data, int32_t length) {
    // snprintf cuts a text that does not fit the buffer.
    char text[LOAD_TEXT_BUFFER];
    std::snprintf(text, sizeof text, "%s on track %d:\n\n%.*s", label, target + 1, static_cast<int>(length),
                  reinterpret_cast<const char*>(data));
    engineSink().box('I', EngineWindow::Main, text);
}

// The data of the meta event just decoded for cursor `source`, at the scanner's data position; no
// more than the cursor may read.
const uint8_t* metaData(int source, int32_t& length) {
    const EventRecord& ev = current[source];
    const TrackCursor& cur = cursor[source];
    const int32_t at = scanner.dataPosition[source];
    length = ev.dataLength;
    // An unusable position gives length 0, so callers must test the length before they read a
    // byte; with 10 bytes left before the limit, a declared length of 50 becomes 10.
    if (cur.buffer == nullptr || at < 0 || at > cur.limit) length = 0;
    else if (length > cur.limit - at) length = cur.limit - at;
    return cur.buffer != nullptr ? cur.buffer + (at > 0 ? at : 0) : nullptr;
}

// Text events are shown while a song loads when the user asked for them.
bool textsShown() { return loading.load() && (settings.options.load() & OPTION_SHOW_META); }

}  // namespace

// Its conditions mirror those in applyMetaEvent that lead to messageBox; change both together.
bool metaEventShowsBox(int source) {
    if (source < 0 || source >= CURSOR_COUNT) return false;
    const EventRecord& ev = current[source];
    if (ev.flags & EV_TRACK_COMMAND) return false;
    int32_t length = 0;
    const uint8_t* data = metaData(source, length);
    switch (ev.kind) {
        case 1: case 2: case 5: case 6: case 7:
            return textsShown();
        case 0x51:
            return length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 0;
        default:
            return false;
    }
}

uint8_t tempoFromMicroseconds(uint32_t us) {
    if (us == 0) us = 600000;
    return static_cast<uint8_t>(60000000u / std::max<uint32_t>(us, 240000));
}

bool usableMeter(uint32_t timebase, uint32_t numerator) {
    // With a timebase of 192, a numerator of 170 gives 32640 and passes, while 171 gives 32832 and
    // fails.
    return numerator != 0 && timebase != 0 && timebase * numerator <= 32767;
}

int applyMetaEvent(int source, int target) {
    if (source < 0 || source >= CURSOR_COUNT || target < 0 || target >= TRACK_COUNT) return META_KEEP;
    const EventRecord& ev = current[source];
    if (ev.flags & EV_TRACK_COMMAND) return META_KEEP;  // track commands are played, never loaded
    int32_t length = 0;
    const uint8_t* data = metaData(source, length);

    switch (ev.kind) {
        case 1: case 2: case 5: case 6: case 7:
            if (textsShown()) showText(textLabel(ev.kind), target, data, length);
            return META_KEEP;
        case 3: case 4: {
            if (loading.load()) {
                char* name = song.trackName[target];
                std::memset(name, ' ', 16);
                std::memcpy(name, data, static_cast<size_t>(length < 16 ? length : 16));
            } else {
                putPlayedName(target, data, length);  // the window thread takes it at the redraw
            }
            engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_NAMES);
            return META_USED;
        }
        case 0x20:
            if (length >= 1) setChannelMap(target, data[0]);
            engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_CHANNELS);
            return META_USED;
        case 0x51: {
            if (length < 3) return META_KEEP;
            const uint32_t us = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
            if (us == 0) engineSink().box('E', EngineWindow::Main, "Invalid tempo; forced to 100");
            // A load keeps the change in its track (the load sets the song's tempo); play applies it.
            if (loading.load()) return META_KEEP;
            setPlayTempo(tempoFromMicroseconds(us));
            engineNotify(EngineWindow::Main, UM_REDRAW, REDRAW_MEASURE);
            engineNotify(EngineWindow::ControlPanel, UM_MEASURE);
            return META_KEEP;
        }
        case 0x58:
            // A numerator that gives no countable measure is not taken.
            if (length < 1 || !usableMeter(song.timebase, data[0])) return META_KEEP;
            setBeatsPerMeasure(data[0]);
            engineNotify(EngineWindow::ControlPanel, UM_REFRESH);
            return META_KEEP;
        default:
            return META_KEEP;
    }
}

}  // namespace vrl

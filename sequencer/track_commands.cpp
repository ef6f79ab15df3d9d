// The system's own track commands as the play thread meets them: XFER, REST, TRK INIT, 0xF3.
#include <cstdio>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "sequencer/engine_box.h"
#include "sequencer/meta_event.h"
#include "sequencer/playback.h"
#include "sequencer/scanner.h"
#include "sequencer/song_values.h"
#include "sequencer/track_store.h"
#include "sequencer/transport_state.h"
#include "settings/settings.h"

namespace vrl {

namespace {

int jumpBack(int t, uint8_t& counter) {
    const EventRecord& e = current[t];
    TrackCursor& c = cursor[t];
    if (counter == 0xFF) counter = e.data1;
    if (counter == 0) {
        counter = 0xFF;
        return 0;
    }
    int32_t target = c.index - 6 - int32_t(e.argument);
    if (target < 0 || target > song.usedLength[t]) return ERROR_TRACK_COMMAND;
    c.index = target;
    counter--;
    return 0;
}

// The first track of a TRK INIT's map whose length its start index reaches; -1 when none.
int trackBeyondStart(const EventRecord& e) {
    const uint16_t map = uint16_t(e.data1 | (e.data2 << 8));
    for (int i = 0; i < TRACK_COUNT; ++i)
        if ((map & (1u << i)) && int32_t(e.argument) >= song.usedLength[i]) return i;
    return -1;
}

int initTracks(const EventRecord& e) {
    if (transport.transportMode != MODE_PLAY) return 0;
    const uint16_t map = uint16_t(e.data1 | (e.data2 << 8));
    if (const int beyond = trackBeyondStart(e); beyond >= 0) {
        engineBoxf('E', EngineWindow::Main, "Initiated index for T%d too high", beyond + 1);
        return 0;
    }
    for (int i = 0; i < TRACK_COUNT; ++i) {
        if (!(map & (1u << i))) continue;
        TrackCursor& c = cursor[i];
        c.xferCount = 0xFF;
        c.restCount = 0xFF;
        c.index = e.argument;
        c.carry = 0;
        if (settings.indexDisplay) engineNotify(EngineWindow::Main, UM_DRAW_INDEX, uintptr_t(i), 0);
        c.source = SOURCE_TRACK;
        int rc = scanNext(i);
        play.measureSum[i] = 0;
        if (rc != SCAN_OK) {
            errorStop(i, rc);
            return 0;
        }
    }
    play.timingCheckOff.fetch_or(map);
    uint16_t mask = uint16_t(play.playMask | map);
    play.playMask = mask;
    for (int t = 0; t < TRACK_COUNT; ++t)
        if (mask & (1u << t)) {
            play.leadTrack = uint16_t(t);
            break;
        }
    // The Song Editor recounts the song position on its own cursor; the tracks are not repositioned.
    engineNotify(EngineWindow::SongEditor, UM_EDITOR_MEASURE);
    return 0;
}

}  // namespace

bool playHandlerWaitsForOutput(int t) {
    const EventRecord& e = current[t];
    if (!(e.flags & EV_TRACK_COMMAND)) return metaEventShowsBox(t);
    switch (e.status) {
    case CMD_TRK_INIT:
        // A start index beyond a track of the map shows a box instead.
        return transport.transportMode == MODE_PLAY && trackBeyondStart(e) >= 0;
    case CMD_ADJUST:
        // The adjustments add up: a dropped instant that runs again must not add twice.
        return (e.channel & 0x60) != 0;
    default:
        return false;
    }
}

int playTrackCommand(int t) {
    const EventRecord e = current[t];
    switch (e.status) {
    case CMD_XFER:
        return jumpBack(t, cursor[t].xferCount);
    case CMD_REST:
        return jumpBack(t, cursor[t].restCount);
    case CMD_TRK_INIT:
        return initTracks(e);
    case CMD_ADJUST:
        if (e.channel & 0x40) {
            adjustTranspose(e.data2);
            engineNotify(EngineWindow::ControlPanel, UM_REFRESH);
        } else if (e.channel & 0x20) {
            adjustVelocity(e.data2);
            engineNotify(EngineWindow::Preferences, UM_REFRESH);
        } else if (transport.externalControl != 2) {
            sendCommand(e.data1, e.data2);
        }
        return 0;
    default:
        return ERROR_TRACK_COMMAND;
    }
}

}  // namespace vrl

/*
 * Owns the memory behind the 16 track buffers and returns a song to its empty state. Allocation
 * points each track's cursor at its buffer, and freeing takes both away together, so a cursor is
 * not left on released memory. A clear keeps the buffers, writes the empty-track bytes again, sets
 * the song values through their setters, and only then announces the change and resets the engine
 * and recording state.
 */
#include "sequencer/song_reset.h"

#include <cstdlib>
#include <cstring>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "sequencer/recording.h"
#include "sequencer/scanner.h"
#include "sequencer/song_change.h"
#include "sequencer/track_names.h"
#include "sequencer/track_store.h"

namespace vrl {

int allocateTrackBuffers(const int32_t sizes[16]) {
    freeTrackBuffers();
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const int32_t size = validTrackSize(sizes[t]);
        // Each buffer gets the full TRACK_SIZE_MAX bytes, zeroed; size is only the limit recorded
        // for it and its cursor.
        auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(TRACK_SIZE_MAX), 1));
        if (buffer == nullptr) {
            freeTrackBuffers();
            return t + 1;
        }
        tracks.buffer[t] = buffer;
        tracks.size[t] = tracks.setSize[t] = size;
        // Delay 0, then 0xFC: the scanner reads this pair as the end of the track.
        buffer[0] = 0x00;
        buffer[1] = 0xFC;
        cursor[t].buffer = buffer;
        cursor[t].limit = size;
        cursor[t].index = 0;
    }
    return 0;
}

void freeTrackBuffers() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        // Tracks without a buffer pass through here too, as free accepts null.
        std::free(tracks.buffer[t]);
        tracks.buffer[t] = nullptr;
        tracks.size[t] = tracks.setSize[t] = 0;
        cursor[t].buffer = nullptr;
        cursor[t].limit = 0;
        cursor[t].index = 0;
    }
}

void clearSong() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (tracks.buffer[t] != nullptr && tracks.size[t] >= 2) {
            tracks.buffer[t][0] = 0x00;
            tracks.buffer[t][1] = 0xFC;
        }
        song.usedLength[t] = 2;
        setChannelMap(t, 0);
        std::memset(song.trackName[t], ' ', TRACK_NAME_SIZE - 1);
        song.trackName[t][TRACK_NAME_SIZE - 1] = '\0';
    }
    dropPlayedNames();
    setEnabledTracks(0);
    setActiveTracks(0xFFFF);
    setFilter(0);
    setQuantizeIndex(0);
    setTranspose(0);
    setVelocityAdjust(0);
    setSongTiming(100, 120, 4);
    // The mask is inverted twice, here and in changeSongFlags, so SONG_EXTERNAL_CONTROL alone
    // keeps its state.
    changeSongFlags(uint8_t(~SONG_EXTERNAL_CONTROL), false);
    trackChanged(SONG_CHANGED_ALL);
    clearEngineState();
    clearRecordState();
    (void)sendCommand(MPU_INTERNAL_CLOCK, 0);
    engineNotify(EngineWindow::ControlPanel, UM_REFRESH);
    engineNotify(EngineWindow::Preferences, UM_REFRESH);
    engineNotify(EngineWindow::Sysex, UM_REFRESH);
    engineCommand(EngineWindow::RecordStandby, EngineCommand::Cancel);
}

bool isSysExTrack(int t) {
    if (t < 0 || t >= TRACK_COUNT || tracks.buffer[t] == nullptr || tracks.size[t] < 1) return false;
    return tracks.buffer[t][0] == 0xF0;
}

}  // namespace vrl

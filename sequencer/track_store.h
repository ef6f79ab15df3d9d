// Track data: the decoded event record, the track cursors and the song-wide values.
// Track data has no lock: in each phase one party writes it. The play parameters are SongValues.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/song_value.h"
#include "settings/track_size.h"

namespace vrl {

constexpr int TRACK_COUNT = 16;
constexpr int CURSOR_INPUT = 16;    // cursor of the MIDI input stream
constexpr int CURSOR_SCRATCH = 17;  // scratch cursor (file import, song editor walks)
constexpr int CURSOR_COUNT = 18;
constexpr int TRACK_NAME_SIZE = 17;  // 16 characters, blank-padded, then a terminating byte

// EventRecord flags
constexpr uint8_t EV_EDITOR_1 = 0x01;
constexpr uint8_t EV_EDITOR_2 = 0x02;
constexpr uint8_t EV_END_OF_TRACK = 0x04;
constexpr uint8_t EV_MARK = 0x08;
constexpr uint8_t EV_TWO_DATA = 0x10;
constexpr uint8_t EV_TRACK_COMMAND = 0x20;
constexpr uint8_t EV_META = 0x40;
constexpr uint8_t EV_RUNNING_STATUS = 0x80;

// TrackCursor sources
constexpr uint8_t SOURCE_TRACK = 0x40;
constexpr uint8_t SOURCE_SMF = 0x20;
constexpr uint8_t SOURCE_INPUT = 0x80;

// Track command bytes
constexpr uint8_t CMD_XFER = 0xF1;
constexpr uint8_t CMD_TRK_INIT = 0xF2;
constexpr uint8_t CMD_ADJUST = 0xF3;
constexpr uint8_t CMD_REST = 0xF4;

// The decoded form of one event; 24 bytes, fields in this order.
struct EventRecord {
    uint32_t reserved0 = 0;
    int32_t delay = 0;
    uint16_t dataLength = 0;
    uint16_t argument = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t status = 0;
    uint8_t lastStatus = 0;
    uint8_t kind = 0;
    uint8_t length = 0;
    uint8_t channel = 0;
    uint8_t flags = 0;
    uint32_t reserved20 = 0;
};
static_assert(sizeof(EventRecord) == 24);

// Read and write position of one track, of the MIDI input (16) or of the scratch entry (17).
struct TrackCursor {
    uint8_t* buffer = nullptr;
    int32_t index = 0;
    uint16_t carry = 0;
    MeasureCount measures;  // whole measures up to the track's END OF TRACK, as last counted
    uint8_t xferCount = 0xFF;
    uint8_t restCount = 0xFF;
    uint8_t source = SOURCE_TRACK;
    // Bytes of `buffer` that may be read; the scanner never reads at or past it.
    int32_t limit = 0;
};

// The song-wide values as the song file stores them: a plain record for file images.
struct SongHeader {
    int32_t usedLength[TRACK_COUNT] = {};
    uint16_t timebase = 120;
    uint16_t enabledTracks = 0;
    uint16_t activeTracks = 0xFFFF;
    uint8_t channelMap[TRACK_COUNT] = {};
    uint8_t filter = 0;
    uint8_t quantizeIndex = 0;
    int8_t transpose = 0;
    int8_t velocityAdjust = 0;
    uint8_t tempo = 100;
    uint8_t beatsPerMeasure = 4;
    uint8_t songFlags = 0;
    char trackName[TRACK_COUNT][TRACK_NAME_SIZE] = {};
};

// songFlags bits
constexpr uint8_t SONG_VELOCITY_LEVELING = 0x20;
constexpr uint8_t SONG_NO_MEASURE_CHECK = 0x40;
constexpr uint8_t SONG_EXTERNAL_CONTROL = 0x80;

// The song in memory. Used lengths and names are track data. The play parameters are read by the
// play, input, click and fast-forward threads: they change only through the setters of
// sequencer/song_values.h (control panel, preferences, editors, loading, recording, meta events).
struct SongState {
    int32_t usedLength[TRACK_COUNT] = {};
    SongValue<uint16_t> timebase{120};
    SongValue<uint16_t> enabledTracks{0};
    SongValue<uint16_t> activeTracks{0xFFFF};
    SongValue<uint8_t> channelMap[TRACK_COUNT];
    SongValue<uint8_t> filter{0};
    SongValue<uint8_t> quantizeIndex{0};
    SongValue<int8_t> transpose{0};
    SongValue<int8_t> velocityAdjust{0};
    SongValue<uint8_t> tempo{100};
    SongValue<uint8_t> beatsPerMeasure{4};
    SongValue<uint8_t> songFlags{0};
    char trackName[TRACK_COUNT][TRACK_NAME_SIZE] = {};
};

// The 16 track buffers, allocated once at start-up with room for the largest track size
// (TRACK_SIZE_MAX; pages never written take no memory). A track holds up to size bytes: the set
// size, which a load may enlarge for its song.
struct TrackStore {
    uint8_t* buffer[TRACK_COUNT] = {};
    int32_t size[TRACK_COUNT] = {};
    int32_t setSize[TRACK_COUNT] = {};  // as allocated from the settings: the least a track holds
};

extern SongState song;
extern TrackStore tracks;
extern TrackCursor cursor[CURSOR_COUNT];
extern EventRecord current[CURSOR_COUNT];

// Points cursor c (usually the scratch cursor) at bytes [0, size) of buffer, reading from index 0.
inline void pointCursor(int c, uint8_t* buffer, int32_t size, uint8_t source) {
    cursor[c].buffer = buffer;
    cursor[c].limit = size;
    cursor[c].index = 0;
    cursor[c].source = source;
}

}  // namespace vrl

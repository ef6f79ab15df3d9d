// What the Song Editor shows of each track: one cell per measure column, built by walking a copy of
// the track's bytes with the scanner. Rebuilt when the song changes, never while painting.
#pragma once

#include <cstdint>
#include <vector>

namespace vrl {

// Marker of a measure cell (low bits of a cell).
constexpr uint8_t CELL_NONE = 0;
constexpr uint8_t CELL_EMPTY = 1;         // square: no note starts, stops or sounds
constexpr uint8_t CELL_NOTES = 2;         // solid square
constexpr uint8_t CELL_REST = 3;          // diamond: a measure of a REST command
constexpr uint8_t CELL_REPEAT = 4;        // solid diamond: a repeat of an XFER command
constexpr uint8_t CELL_MARKER_MASK = 0x07;
constexpr uint8_t CELL_OTHER_EVENT = 0x08;  // small circle: a channel message other than a note

struct TrackSummary {
    // One cell per column from the first; the last column is where the walk ended (the star's, when
    // `ended`), and holds no marker of its own.
    std::vector<uint8_t> cells;
    // Per cell, its notes as a sketch (ui/draw.h): SKETCH_COLUMNS places across the measure, the
    // track's pitch range over SKETCH_ROWS rows; 0 where no note sounds.
    std::vector<uint64_t> sketch;
    uint8_t lowestNote = 0, highestNote = 0;  // the pitch range the rows span
    bool ended = false;          // the walk reached the end mark (or a scan error): the star is drawn
    bool missingMarkers = false; // more than 5 measures of ticks without a measure end: the walk stopped
};

struct SongSummary {
    TrackSummary track[16];
    uint32_t generation = 0;     // songGeneration() the summary was built for
    uint32_t ticksPerMeasure = 0;
    bool built = false;
    int faultyTrack = -1;        // first track with missing measure markers, -1 none
};

// Walks bytes[0, count) as the data of track t with a scan of its own (no shared cursor moves, no
// message is shown) with ticksPerMeasure the measure length. Window thread.
TrackSummary summariseTrack(int t, uint8_t* bytes, int32_t count, uint32_t ticksPerMeasure);

// Rebuilds the summary of every track from the song as it stands (a take in progress included).
void buildSongSummary(SongSummary& summary);

// True when the summary no longer describes the song (a change, a new meter or timebase, or a take
// writing into a track).
bool summaryStale(const SongSummary& summary);

}  // namespace vrl

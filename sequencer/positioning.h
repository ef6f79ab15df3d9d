// Song positioning: where each track must continue so that play starts at a song position.
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/scanner.h"

namespace vrl {

// Where positioning left each track.
struct LocatedPositions {
    int32_t index[16] = {};
    uint16_t carry[16] = {};
    uint8_t xferCount[16] = {};
    uint8_t restCount[16] = {};
    uint16_t measures[16] = {};  // whole measures up to the track's END OF TRACK, from the last count
};
extern LocatedPositions located;

// p >= 0: positions the active tracks at p sixteenth notes; p = -1 counts the measures of every track.
// Runs on the window thread (or the fast-forward and MIDI input threads) while the play thread is idle.
// Walks from the measure index of each track, so its time does not grow with the song's length.
void positionSong(int32_t p);

// The same result by walking every track from its start (the index's check and benchmark).
void positionSongByWalk(int32_t p);

// What the walk that built a track's index decoded, for a load that must decode the track once.
struct LoadWalk {
    struct Meta {
        uint8_t kind;
        uint16_t dataLength;
        int32_t dataPosition;
    };
    // The walk went through the track's used bytes one event after the other (no loop, no
    // message) to its END OF TRACK at the used length: the events of one pass over them.
    bool straight = false;
    std::vector<Meta> metas;  // its meta events (no track commands), in order
    TrackScan end;            // the scanner's state after the END OF TRACK
};

// While walks is set (16 entries), each build of a track's index reports its walk there. Window thread.
void reportIndexWalks(LoadWalk* walks);

// Track t (or every track, t < 0) changed: its index is built again (on the input thread only
// marked; the next positioning on another thread builds it). Called by trackChanged.
void trackIndexChanged(int t);

}  // namespace vrl

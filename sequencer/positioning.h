// Song positioning: where each track must continue so that play starts at a song position.
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/measure_index.h"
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

// While walks is set (16 entries), each build of a track's index reports its walk there. Window thread.
void reportIndexWalks(LoadWalk* walks);

// Track t (or every track, t < 0) changed: its index is built again (on the input thread only
// marked; the next positioning on another thread builds it). Called by trackChanged.
void trackIndexChanged(int t);

// While held, trackIndexChanged only marks the indexes stale (a load clears the song, then tells
// of its own change, which builds them; a positioning before builds what it needs). Window thread.
void holdIndexBuilds(bool hold);

// The indexes a writer recorded for the tracks it wrote (recorders[t] for track t, 16 of them),
// each taken by the next build of that track's index instead of its walk if the track's bytes and
// the song's meter are still those it was recorded for; an offer not taken then is dropped. Window
// thread.
void offerTrackIndexes(MeasureIndexRecorder* recorders);

// The entries of track t's index, and whether they were recorded by the track's writer (tests).
std::vector<WalkState> trackIndexEntries(int t, bool* recorded = nullptr);

// Builds track t's index again, in one pass over its bytes where it can (fast) or by the walk,
// reporting the walk into *report when given; true when the pass built it (tests).
bool rebuildTrackIndex(int t, bool fast, LoadWalk* report = nullptr);

// Every track cursor to startIndex with no repeat under way and no carry; current events' data,
// status and kind cleared; the status-reset mask cleared; the measure sums and the current measure.
void resetPositions(int32_t startIndex);

}  // namespace vrl

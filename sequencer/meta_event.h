// The one handler of meta events, for playback and for both song-loading paths.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrl {

// applyMetaEvent results
constexpr int META_KEEP = 0;   // the caller stores the event (or leaves it in place)
constexpr int META_USED = 12;  // used up here (track and instrument names, channel prefixes)

// Set for the whole run of a song load; texts are shown only then.
extern std::atomic<bool> loading;

// Longest text shown during a load, in bytes, the heading included.
constexpr int LOAD_TEXT_BUFFER = 252;

// Handles the meta event just decoded for cursor `source` (its data at the scanner's data
// position) with `target` as the track it belongs to. Window thread while loading; the play thread
// calls it with the playing track as both.
int applyMetaEvent(int source, int target);

// True when applyMetaEvent shows a box for the meta event just decoded for cursor `source`.
bool metaEventShowsBox(int source);

// The tempo in beats a minute of a Set Tempo of `us` microseconds a beat (0 counts as 600000,
// fewer than 240000 as 240000).
uint8_t tempoFromMicroseconds(uint32_t us);

// True when a time signature with this numerator gives a measure the song can count in.
bool usableMeter(uint32_t timebase, uint32_t numerator);

}  // namespace vrl

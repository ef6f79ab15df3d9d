// One place that hears of every change of a track's bytes or of the whole song: a load, a clear,
// an editor's Save, a take's end, an erase. Window thread (or the thread that ends a take).
#pragma once

#include <cstdint>

namespace vrl {

constexpr int SONG_CHANGED_ALL = -1;

// Track t (0 to 15) or the whole song (SONG_CHANGED_ALL) changed; derived data of it is stale.
void trackChanged(int t);

// A window-layer part that must hear of changes (the editors close when the whole song changes).
// At most a few listeners; window thread.
using TrackChangeListener = void (*)(int t);
void addTrackChangeListener(TrackChangeListener listener);

// Counts the changes; a reader that saw the same value saw the same song. Any thread.
uint32_t songGeneration();

}  // namespace vrl

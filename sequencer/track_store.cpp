/*
 * Holds the single instances of the song and track state.
 */
#include "sequencer/track_store.h"

namespace vrl {

SongState song;
TrackStore tracks;
TrackCursor cursor[CURSOR_COUNT];
EventRecord current[CURSOR_COUNT];

}  // namespace vrl

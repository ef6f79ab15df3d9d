#include "sequencer/track_store.h"

namespace vrl {

SongHeader song;
SongTiming timing;
TrackStore tracks;
TrackCursor cursor[CURSOR_COUNT];
EventRecord current[CURSOR_COUNT];

}  // namespace vrl

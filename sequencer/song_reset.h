// Song reset operations, the track buffers and the derived timing values.
// Window thread, while the transport is idle (the play thread does not run).
#pragma once

#include <cstdint>

#include "sequencer/positioning.h"
#include "sequencer/song_values.h"

namespace vrl {

// Allocates the 16 track buffers with the given sizes (sizes outside the allowed range take the
// default) and points cursors 0..15 at them. 0, or the track number 1..16 whose buffer failed
// (buffers allocated before it are freed again).
[[nodiscard]] int allocateTrackBuffers(const int32_t sizes[16]);
void freeTrackBuffers();

// Empty tracks, song values after a clear, internal clock; open dialogs are told to refresh.
void clearSong();
// True when track t's first byte is 0xF0 (a System Exclusive dump track).
bool isSysExTrack(int t);

// The engine's part of clearSong (transport defaults); defined with the transport.
void clearEngineState();

}  // namespace vrl

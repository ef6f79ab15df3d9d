// Song reset operations, the track buffers and the derived timing values.
// Window thread, while the transport is idle (the play thread does not run).
#pragma once

#include <cstdint>

#include "sequencer/song_values.h"

namespace vrl {

// MPU commands sent from here
constexpr uint8_t MPU_INTERNAL_CLOCK = 0x80;
constexpr uint8_t MPU_SET_TEMPO = 0xE0;

// Allocates the 16 track buffers with the given sizes (sizes outside the allowed range take the
// default) and points cursors 0..15 at them. 0, or the track number 1..16 whose buffer failed
// (buffers allocated before it are freed again).
[[nodiscard]] int allocateTrackBuffers(const int32_t sizes[16]);
void freeTrackBuffers();

// Every track cursor to startIndex with no repeat under way and no carry; current events' data,
// status and kind cleared; the status-reset mask cleared; the engine's measure sums and measure.
void resetPositions(int32_t startIndex);
// Empty tracks, song values after a clear, internal clock; open dialogs are told to refresh.
void clearSong();
// True when track t's first byte is 0xF0 (a System Exclusive dump track).
bool isSysExTrack(int t);

// The engine's part of resetPositions (measure sums, current measure) and of clearSong
// (transport defaults); defined with the transport.
void resetEnginePositions();
void clearEngineState();

}  // namespace vrl

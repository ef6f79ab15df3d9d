// The tracks both editor benchmarks open: track 0 filled to its last byte, track 1 with one note.
#pragma once

#include <cstdint>

#include "sequencer/track_store.h"

namespace vrl::bench {

// Notes in running status with a measure end every 16 notes, filling track 0 to its last byte.
inline void fillFullTrack() {
    uint8_t* p = tracks.buffer[0];
    const int32_t size = tracks.size[0];
    int32_t i = 0;
    p[i++] = 0x00, p[i++] = 0x90, p[i++] = 60, p[i++] = 64;
    for (int n = 0; i < size - 5; ++n) {
        if (n % 16 == 15) {
            p[i++] = 0x00, p[i++] = 0xF9;
        } else {
            p[i++] = 30, p[i++] = static_cast<uint8_t>(40 + n % 40), p[i++] = static_cast<uint8_t>(n & 1 ? 0 : 90);
        }
    }
    while (i < size - 2) p[i++] = 0xF8;
    p[i++] = 0x00, p[i++] = 0xFC;
    song.usedLength[0] = i;
    // Track 1: one note, for the cost of an editor whatever its track.
    const uint8_t small[] = {0x00, 0x90, 60, 64, 30, 60, 0, 0x00, 0xF9, 0x00, 0xFC};
    song.usedLength[1] = 0;
    for (uint8_t b : small) tracks.buffer[1][song.usedLength[1]++] = b;
}

}  // namespace vrl::bench

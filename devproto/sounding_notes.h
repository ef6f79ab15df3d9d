// The notes and sustain pedals that the bytes sent to MIDI OUT left on, so that they can be ended.
#pragma once

#include <cstdint>

namespace vrl {

struct SoundingNotes {
    uint64_t keys[16][2] = {};  // per channel, bit n for key n: note on sent, no note off yet
    uint16_t sustain = 0;       // per channel: controller 64 at 64 or above
    // The outgoing stream as a receiver reads it.
    uint8_t status = 0;         // channel status in force, 0 when none
    uint8_t first = 0;          // first data byte of a two-byte message
    bool haveFirst = false;
    bool sysEx = false;
};

// Follows one byte as it goes out.
void noteSent(SoundingNotes& notes, uint8_t byte);
// True when a note or a pedal is still on.
bool anySounding(const SoundingNotes& notes);
// The bytes that end everything still on: per channel a note off (running status) for each key,
// then sustain off when `pedals`. Writes at most capacity bytes and returns their number; the
// record is cleared.
uint32_t endSounding(SoundingNotes& notes, bool pedals, uint8_t* out, uint32_t capacity);

}  // namespace vrl

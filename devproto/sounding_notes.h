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
// Hands put() the bytes that end everything `notes` holds: per channel a note off (running
// status) for each key, then sustain off when `pedals`. put() returns false to stop.
template <typename Put>
void endSounding(const SoundingNotes& notes, bool pedals, Put put) {
    for (uint8_t ch = 0; ch < 16; ++ch) {
        bool statusSent = false;
        for (uint8_t key = 0; key < 128; ++key) {
            if ((notes.keys[ch][key >> 6] & (uint64_t{1} << (key & 63))) == 0) continue;
            if (!statusSent && !put(uint8_t(0x80 | ch))) return;
            statusSent = true;
            if (!put(key) || !put(uint8_t(0x40))) return;
        }
        if (pedals && (notes.sustain & (1u << ch))) {
            if (!put(uint8_t(0xB0 | ch)) || !put(uint8_t(64)) || !put(uint8_t(0))) return;
        }
    }
}

}  // namespace vrl

/*
 * Parses an outgoing MIDI stream byte by byte to keep track of the keys and pedals left on.
 * noteSent assembles messages, message applies the complete ones, and anySounding reads the
 * result.
 */
#include "devproto/sounding_notes.h"

namespace vrl {

namespace {

void setKey(SoundingNotes& n, uint8_t channel, uint8_t key, bool on) {
    // Key 60 is bit 60 of word 0, key 64 is bit 0 of word 1; data bytes stay below 128, so the
    // word index is 0 or 1.
    uint64_t bit = uint64_t{1} << (key & 63);
    uint64_t& word = n.keys[channel][key >> 6];
    word = on ? (word | bit) : (word & ~bit);
}

void message(SoundingNotes& n, uint8_t first, uint8_t second) {
    const uint8_t type = n.status & 0xF0;
    const uint8_t channel = n.status & 0x0F;
    if (type == 0x90) {
        // A note on with velocity 0 is a note off.
        setKey(n, channel, first, second != 0);
    } else if (type == 0x80) {
        setKey(n, channel, first, false);
    } else if (type == 0xB0 && first == 64) {
        const uint16_t bit = uint16_t(1u << channel);
        n.sustain = second >= 64 ? uint16_t(n.sustain | bit) : uint16_t(n.sustain & ~bit);
    }
}

}  // namespace

void noteSent(SoundingNotes& n, uint8_t b) {
    if (b >= 0xF8) return;  // real-time bytes may come anywhere and change nothing
    if (b >= 0x80) {
        n.haveFirst = false;
        n.sysEx = b == 0xF0;
        n.status = b < 0xF0 ? b : 0;  // system messages cancel running status
        return;
    }
    if (n.sysEx || n.status == 0) return;
    const uint8_t type = n.status & 0xF0;
    // These messages have a single data byte, so there is no pair to collect.
    if (type == 0xC0 || type == 0xD0) return;
    if (!n.haveFirst) {
        n.first = b;
        n.haveFirst = true;
        return;
    }
    // The status stays in force for running status: 90 3C 40 3E 40 turns on two keys.
    n.haveFirst = false;
    message(n, n.first, b);
}

bool anySounding(const SoundingNotes& n) {
    if (n.sustain != 0) return true;
    for (const auto& channel : n.keys) {
        if (channel[0] != 0 || channel[1] != 0) return true;
    }
    return false;
}

}  // namespace vrl

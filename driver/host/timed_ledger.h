// What a wire that schedules messages ahead (the ALSA queue) has handed over and not yet sounded,
// so that a drop can end the notes a dropped note off would have ended. One thread at a time.
#pragma once

#include <cstdint>

#include "devproto/sounding_notes.h"

namespace vrl {

class TimedLedger {
public:
    static constexpr uint32_t CAPACITY = 1024;

    // A message handed over now, sounding at deadlineNs (0: at once); what was due by nowNs sounded.
    void handed(const uint8_t* bytes, uint32_t n, int64_t deadlineNs, int64_t nowNs);
    // Forgets what had not sounded by nowNs and hands off() the bytes of a note off (or sustain off)
    // for each note (or pedal) a forgotten message would have ended; the earliest deadline it
    // forgot (0: none).
    template <typename Off>
    int64_t drop(int64_t nowNs, Off off);
    const SoundingNotes& sounded() const { return sounded_; }

private:
    struct Entry {
        int64_t deadlineNs;
        uint8_t bytes[3];
    };
    void settle(int64_t nowNs);
    void sound(const Entry& e);

    Entry entries_[CAPACITY] = {};
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    SoundingNotes sounded_;
};

template <typename Off>
int64_t TimedLedger::drop(int64_t nowNs, Off off) {
    settle(nowNs);
    const int64_t from = count_ > 0 ? entries_[first_].deadlineNs : 0;
    for (; count_ > 0; --count_, first_ = (first_ + 1) % CAPACITY) {
        const uint8_t* m = entries_[first_].bytes;
        const uint8_t type = m[0] & 0xF0, channel = m[0] & 0x0F;
        const bool keyOn = (sounded_.keys[channel][m[1] >> 6] >> (m[1] & 63)) & 1u;
        if ((type == 0x80 || (type == 0x90 && m[2] == 0)) && keyOn) {
            const uint8_t bytes[3] = {uint8_t(0x80 | channel), m[1], 0x40};
            for (uint8_t b : bytes) noteSent(sounded_, b);
            off(bytes);
        } else if (type == 0xB0 && m[1] == 64 && m[2] < 64 && (sounded_.sustain & (1u << channel))) {
            for (int i = 0; i < 3; ++i) noteSent(sounded_, m[i]);
            off(m);
        }
    }
    first_ = 0;
    return from;
}

}  // namespace vrl

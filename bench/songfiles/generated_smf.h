// A format 1 Standard MIDI File of about a given size, as a sequencer would write a dense song:
// a conductor chunk (meter, key, tempo changes) and 16 chunks of one channel each with a name, a
// program, controllers, notes in running status with note-on velocity 0 as note-off, chords,
// rests, pitch-bend sweeps and now and then a marker. Deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int GENERATED_DIVISION = 480;

class SmfWriter {
public:
    explicit SmfWriter(int chunks) {
        bytes_ = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(chunks), uint8_t(GENERATED_DIVISION >> 8),
                  uint8_t(GENERATED_DIVISION & 0xFF)};
    }
    void beginChunk() {
        chunkStart_ = bytes_.size();
        bytes_.insert(bytes_.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        status_ = 0;
    }
    void endChunk() {
        delta(0);
        bytes_.insert(bytes_.end(), {0xFF, 0x2F, 0x00});
        const size_t n = bytes_.size() - chunkStart_ - 8;
        for (int k = 0; k < 4; ++k) bytes_[chunkStart_ + 4 + size_t(k)] = uint8_t(n >> (24 - 8 * k));
    }
    size_t chunkSize() const { return bytes_.size() - chunkStart_ - 8; }
    void delta(uint32_t d) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = uint8_t(d & 0x7F);
            d >>= 7;
        } while (d != 0);
        while (n > 1) bytes_.push_back(uint8_t(groups[--n] | 0x80));
        bytes_.push_back(groups[0]);
    }
    // A channel message, with running status where the status repeats.
    void channel(uint32_t d, uint8_t status, uint8_t a, int b = -1) {
        delta(d);
        if (status != status_) bytes_.push_back(status);
        status_ = status;
        bytes_.push_back(a);
        if (b >= 0) bytes_.push_back(uint8_t(b));
    }
    void meta(uint32_t d, uint8_t type, const std::vector<uint8_t>& data) {
        delta(d);
        bytes_.insert(bytes_.end(), {0xFF, type, uint8_t(data.size())});
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        status_ = 0;  // a meta event ends running status for most readers
    }
    void text(uint32_t d, uint8_t type, const std::string& s) { meta(d, type, std::vector<uint8_t>(s.begin(), s.end())); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    size_t chunkStart_ = 0;
    uint8_t status_ = 0;
};

// Linear congruential numbers: the same song on every run.
class Numbers {
public:
    explicit Numbers(uint32_t seed) : x_(seed) {}
    uint32_t next(uint32_t below) {
        x_ = x_ * 1664525u + 1013904223u;
        return (x_ >> 8) % below;
    }

private:
    uint32_t x_;
};

// About `total` bytes in all (at least a few hundred).
inline std::vector<uint8_t> generatedSmf(size_t total) {
    SmfWriter w(17);
    // Conductor: 4/4, C major, 120 bpm, a tempo change every 16 measures while the song lasts.
    const size_t perChunk = total > 400 ? (total - 200) / 16 : 12;
    w.beginChunk();
    w.text(0, 0x03, "Generated song");
    w.meta(0, 0x58, {4, 2, 24, 8});
    w.meta(0, 0x59, {0, 0});
    w.meta(0, 0x51, {0x07, 0xA1, 0x20});
    // The notes below average about 6.5 bytes a beat: the song lasts perChunk / 6.5 beats.
    const size_t measures = perChunk / 26 + 1;
    for (size_t m = 16; m < measures; m += 16) {
        const uint32_t us = 500000 - uint32_t((m / 16) % 8) * 20000;
        w.meta(16u * 4 * GENERATED_DIVISION, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    w.endChunk();

    static const uint32_t lengths[] = {120, 120, 240, 240, 240, 480, 60, 360};
    for (int t = 0; t < 16; ++t) {
        Numbers r(uint32_t(t) * 7919u + 17u);
        const uint8_t ch = uint8_t(t);
        const uint8_t on = uint8_t(0x90 | ch);
        w.beginChunk();
        w.text(0, 0x03, "Part " + std::to_string(t + 1));
        w.channel(0, uint8_t(0xC0 | ch), uint8_t(r.next(128)));
        w.channel(0, uint8_t(0xB0 | ch), 7, 100);
        w.channel(0, uint8_t(0xB0 | ch), 10, int(r.next(128)));
        uint32_t owed = 0;  // ticks since the last event
        int note = 0;
        while (w.chunkSize() + 8 < perChunk) {
            ++note;
            const uint32_t len = lengths[r.next(8)];
            const uint8_t key = uint8_t(36 + r.next(48));
            const uint8_t vel = uint8_t(40 + r.next(80));
            if (note % 64 == 0) {
                w.text(owed, 0x06, "Section " + std::to_string(note / 64));
                owed = 0;
            }
            if (note % 24 == 0) {
                w.channel(owed, uint8_t(0xB0 | ch), 11, int(r.next(128)));
                owed = 0;
            }
            if (note % 40 == 0) {
                // A bend up and back in steps of 30 ticks.
                for (int k = 0; k < 8; ++k) {
                    const int v = 0x2000 + (k < 4 ? k : 8 - k) * 0x400;
                    w.channel(owed, uint8_t(0xE0 | ch), uint8_t(v & 0x7F), (v >> 7) & 0x7F);
                    owed = 30;
                }
            }
            if (r.next(6) == 0) {
                // A chord of three notes.
                w.channel(owed, on, key, vel);
                w.channel(0, on, uint8_t(key + 4), vel);
                w.channel(0, on, uint8_t(key + 7), vel);
                w.channel(len, on, key, 0);
                w.channel(0, on, uint8_t(key + 4), 0);
                w.channel(0, on, uint8_t(key + 7), 0);
            } else {
                w.channel(owed, on, key, vel);
                w.channel(len, on, key, 0);
            }
            owed = r.next(16) == 0 ? 1920 : 0;  // now and then a measure's rest
        }
        w.endChunk();
    }
    return w.take();
}

}  // namespace bench

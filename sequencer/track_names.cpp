#include "sequencer/track_names.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "sequencer/track_store.h"

namespace vrl {

namespace {

// One played name: a sequence count, odd while a name is written, and the 16 bytes as 4 words.
struct NameSlot {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> words[4] = {};
};
NameSlot slots[TRACK_COUNT];
uint32_t taken[TRACK_COUNT] = {};  // window thread: the sequence count last taken per track

}  // namespace

void putPlayedName(int t, const uint8_t* data, int32_t length) {
    if (t < 0 || t >= TRACK_COUNT) return;
    uint8_t name[16];
    std::memset(name, ' ', sizeof name);
    if (data != nullptr && length > 0) std::memcpy(name, data, size_t(length < 16 ? length : 16));
    NameSlot& s = slots[t];
    // One writer at a time; a second one waits out the four stores of the first.
    // Sequentially consistent throughout: a reader that sees one new word sees the odd count too.
    uint32_t seq = s.sequence.load();
    while ((seq & 1u) || !s.sequence.compare_exchange_weak(seq, seq + 1))
        if (seq & 1u) seq = s.sequence.load();
    for (int w = 0; w < 4; ++w) {
        uint32_t word;
        std::memcpy(&word, name + 4 * w, sizeof word);
        s.words[w].store(word);
    }
    s.sequence.store(seq + 2);
}

uint16_t takePlayedNames() {
    uint16_t mask = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        NameSlot& s = slots[t];
        for (;;) {
            const uint32_t before = s.sequence.load();
            if (before == taken[t]) break;
            if (before & 1u) {
                std::this_thread::yield();  // a name is being written: it takes a few stores
                continue;
            }
            uint8_t name[16];
            for (int w = 0; w < 4; ++w) {
                const uint32_t word = s.words[w].load();
                std::memcpy(name + 4 * w, &word, sizeof word);
            }
            if (s.sequence.load() != before) continue;
            std::memcpy(song.trackName[t], name, sizeof name);
            song.trackName[t][TRACK_NAME_SIZE - 1] = '\0';
            taken[t] = before;
            mask = uint16_t(mask | (1u << t));
            break;
        }
    }
    return mask;
}

void dropPlayedNames() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const uint32_t seq = slots[t].sequence.load();
        taken[t] = (seq & 1u) ? seq + 1 : seq;
    }
}

}  // namespace vrl

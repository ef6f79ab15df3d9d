/*
 * Counts song changes and passes each one to the track index, then to up to four registered
 * listeners, all on the caller's thread.
 */
#include "sequencer/song_change.h"

#include <atomic>

#include "sequencer/positioning.h"

namespace vrl {

namespace {
std::atomic<uint32_t> generation{0};
constexpr int MAX_LISTENERS = 4;
TrackChangeListener listeners[MAX_LISTENERS] = {};
}  // namespace

void trackChanged(int t) {
    // Counted first, so a listener that calls songGeneration sees the new number.
    generation.fetch_add(1, std::memory_order_acq_rel);
    trackIndexChanged(t);
    for (TrackChangeListener l : listeners)
        if (l) l(t);
}

void addTrackChangeListener(TrackChangeListener listener) {
    for (TrackChangeListener& l : listeners) {
        if (l == listener) return;
        if (!l) {
            l = listener;
            return;
        }
    }
}

uint32_t songGeneration() { return generation.load(std::memory_order_acquire); }

}  // namespace vrl

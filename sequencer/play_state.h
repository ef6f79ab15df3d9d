// The play state that the play, input and window threads share.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrl {

// Play state (not saved with the song). Flags and masks that the window thread changes while the
// play thread runs are atomics; the rest belongs to the play thread while it runs.
struct PlayState {
    std::atomic<uint16_t> playMask{0};        // tracks still playing
    std::atomic<uint16_t> leadTrack{0};       // lowest track in playMask
    int32_t measureSum[16] = {};              // delays decoded since each track's last END MEASURE
    std::atomic<uint16_t> timingCheckOff{0};  // tracks whose next END MEASURE is not checked
    int32_t pendingTicks = 0;                 // ticks consumed and not yet waited for
    int32_t clockTicks = 0;                   // ticks since the last clock message
    std::atomic<bool> softClock{false};       // set: the play thread produces no clock messages
    uint16_t statusOwner = 0;                 // track whose channel message was sent last
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> errorShown{false};
    std::atomic<uint32_t> sustainMask{0};     // channels with a sustain pedal down
    std::atomic<uint16_t> soloMask{0};        // set through setSoloMask and toggleSoloMask
    std::atomic<uint16_t> quantizeGrid{0};    // ticks, 0 = off (the half grid is grid / 2); setQuantize
    std::atomic<uint16_t> startMeasure{1};
    std::atomic<bool> positioned{false};
    std::atomic<bool> startChanged{false};
    std::atomic<int8_t> playingTrack{-1};     // track whose event is being sent (-1 none)
    std::atomic<bool> loopRequest{false};     // the dispatcher met the loop's end on the play thread
};
extern PlayState play;

}  // namespace vrl

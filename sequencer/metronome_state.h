// The metronome's shared state and click sounds.
#pragma once

#include <atomic>
#include <cstdint>

#include "devproto/mpu_commands.h"

namespace vrl {

// Shared between the window thread, the clock handler (play or input thread) and the click thread.
struct MetronomeState {
    std::atomic<bool> metronomeOn{false};      // the click thread runs (control panel box 305)
    std::atomic<uint8_t> eighthClick{1};       // 1 beats only, 2 also the off-beat eighth (box 306)
    std::atomic<uint16_t> clickFrequency{600}; // speaker pitch in Hz for the next click
    std::atomic<uint16_t> clickVelocity{127};  // MIDI note velocity for the next click
    std::atomic<uint8_t> metronomeCommand{MPU_METRONOME_ON};
};
extern MetronomeState metronome;

// Click sounds of the clock handler.
constexpr uint16_t CLICK_ARMED_HZ = 350, CLICK_ARMED_VELOCITY = 60;
constexpr uint16_t CLICK_BEAT_HZ = 450, CLICK_BEAT_VELOCITY = 85;
constexpr uint16_t CLICK_FIRST_HZ = 600, CLICK_FIRST_VELOCITY = 127;

}  // namespace vrl

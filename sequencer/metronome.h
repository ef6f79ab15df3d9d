// The metronome click: the click thread and the click sound chosen per beat by the clock handler.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrl {

// Shared between the window thread, the clock handler (play or input thread) and the click thread.
struct MetronomeState {
    std::atomic<bool> metronomeOn{false};      // the click thread runs (control panel box 305)
    std::atomic<uint8_t> eighthClick{1};       // 1 beats only, 2 also the off-beat eighth (box 306)
    std::atomic<uint16_t> clickFrequency{600}; // speaker pitch in Hz for the next click
    std::atomic<uint16_t> clickVelocity{127};  // MIDI note velocity for the next click
    std::atomic<uint8_t> metronomeCommand{0x83};
};
extern MetronomeState metronome;

// Click sounds of the clock handler.
constexpr uint16_t CLICK_ARMED_HZ = 350, CLICK_ARMED_VELOCITY = 60;
constexpr uint16_t CLICK_BEAT_HZ = 450, CLICK_BEAT_VELOCITY = 85;
constexpr uint16_t CLICK_FIRST_HZ = 600, CLICK_FIRST_VELOCITY = 127;

// Starts or stops the click thread (window thread; stopping is also allowed from the input thread).
void setMetronome(bool on);
// The click thread's body: one click per wake-up of \SEM32\BCLICK.SEM while metronomeOn.
void clickThread();
// Clock handler: sets the click sound for this beat from standbyState (firstBeat: beat 0, phase 0).
void chooseClickSound(bool firstBeat);
// Wakes the click thread (clock handler, software command 0x84, exit). Never blocks.
void wakeClickThread();
// Waits for an ended click thread (after setMetronome(false) and its wake-up; exit and tests).
void joinClickThread();
// True while a click thread exists (it may be ending).
[[nodiscard]] bool clickThreadRunning();

}  // namespace vrl

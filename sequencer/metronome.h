// The metronome click: the click thread and the click sound chosen per beat by the clock handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/metronome_state.h"

namespace vrl {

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

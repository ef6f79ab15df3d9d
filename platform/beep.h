// Beeps: a tone on the default audio output, silent where there is none; every beep is recorded.
#pragma once

#include <cstdint>
#include <vector>

namespace vrl {

// Sounds frequency Hz for ms milliseconds and returns after ms (the caller's timing stays that of
// a beep). Safe in real-time threads: no allocation, no file or device access in the caller.
void beep(uint32_t frequency, uint32_t ms);
// The same tone, returning at once: for the window thread, which a beep must never hold up.
void beepAside(uint32_t frequency, uint32_t ms);

// Starts the tone player ahead of the first beep (start-up calls it, so that a real-time thread's
// first beep does not start a thread).
void prepareBeep();

struct BeepRecord {
    uint32_t frequency;
    uint32_t ms;
    bool waited = false;  // the caller was held for the beep's length
};

// Beeps since the last clear, oldest first (the latest 4096 are kept).
std::vector<BeepRecord> recordedBeeps();
void clearRecordedBeeps();
// Turns the audible tone off or on (tests turn it off); beeps are still recorded and still take their time.
void setBeepSound(bool on);
// Turns the wait of beep() off or on (tests that only look at the record turn it off).
void setBeepWaits(bool on);

}  // namespace vrl

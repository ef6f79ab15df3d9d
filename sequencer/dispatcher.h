// The single entry for MPU host messages and recorded events.
#pragma once

#include <cstdint>

namespace vrl {

// mode 0 or 1: a host message (0xFD clock, 0xFC all end, 0xFE ack, 0xF8, 0xFF, 0xF0); mode >= 2: a
// recorded event of that length. Runs in the MIDI input thread, the play thread and the window thread.
void dispatchMessage(uint8_t message, int mode);

}  // namespace vrl

// The single entry for MPU host messages and recorded events.
#pragma once

#include <cstdint>

namespace vrl {

struct EventRecord;

// A host message (0xFD clock, 0xFC all end, 0xFE ack, 0xF8, 0xFF, 0xF0); mode 0 or 1 as the clock
// handler takes it. Runs in the MIDI input thread, the play thread and the window thread.
void dispatchMessage(uint8_t message, int mode);
// A message of the input stream (MIDI input thread): a mark as dispatchMessage does, a channel
// message to the recording merge.
void dispatchInput(const EventRecord& event);

}  // namespace vrl

// The driver half of the MIDI IN fuzz target: a driver on the emulated interface serving a socket
// of its own in this process (kept apart: the driver's and the program's names overlap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrl::fuzz {

// Starts the driver and its socket; the socket's path.
std::string startDriverSide();
// Bytes arriving at MIDI IN.
void midiIn(const uint8_t* bytes, size_t count);
// True when the interface and the driver's input buffer hold nothing more for the program.
bool driverIdle();
// Stores a clock mark in the input buffer, as the driver's clock does.
void clockMark();

}  // namespace vrl::fuzz

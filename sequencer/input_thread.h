// The MIDI input thread: decodes the input stream and hands each message to the dispatcher.
#pragma once

namespace vrl {

// Started at start-up when an interface is open (not when simulated), time-critical +7.
[[nodiscard]] int startInputThread();
// Ends the input thread: begins the close sequence and wakes its blocked read. Window thread.
void stopInputThread();

}  // namespace vrl

// The MIDI input thread: decodes the input stream and hands each message to the dispatcher.
#pragma once

#include "devlink/engine_sink.h"

namespace vrl {

// Started at start-up when an interface is open (not when simulated), time-critical +7.
[[nodiscard]] int startInputThread();
// Ends the input thread: begins the close sequence and wakes its blocked read. Window thread.
void stopInputThread();

// True on the MIDI input thread.
bool onInputThread();
// A message box of engine code that also runs on the input thread: there it is shown aside
// (showBoxAside: the thread reads on at once and allocates nothing), elsewhere it waits for the
// answer as the sink's box does.
void engineBox(char kind, EngineWindow owner, const char* text);
void engineBoxf(char kind, EngineWindow owner, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vrl

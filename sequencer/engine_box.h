// The engine's message boxes, from any of its threads.
#pragma once

#include "devlink/engine_sink.h"

namespace vrl {

// Marks the calling thread as the MIDI input thread (its boxes are shown aside).
void markInputThread();
// True on the MIDI input thread.
bool onInputThread();
// A message box of engine code that also runs on the input thread: there it is shown aside
// (showBoxAside: the thread reads on at once and allocates nothing), elsewhere it waits for the
// answer as the sink's box does. A lasting box (a take's end) is never crowded out by the boxes of
// noisy input.
void engineBox(char kind, EngineWindow owner, const char* text, bool lasting = false);
void engineBoxf(char kind, EngineWindow owner, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vrl

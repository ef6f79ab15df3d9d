// Playback: merges the active tracks in time and sends them through the device link.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/play_state.h"

namespace vrl {

// The play thread's clock: the time its timeline starts from, and the wait until a deadline that a
// stop request ends early (false then). Tests install their own; null: CLOCK_MONOTONIC and the
// device link's waits.
struct PlayClock {
    int64_t (*now)();
    bool (*waitUntil)(int64_t deadlineNs, const std::atomic<bool>* stop);
};
void setPlayClock(const PlayClock* clock);
// Sleeps ms milliseconds of the play clock (the pause before a loop's restart).
void sleepPlayClock(uint32_t ms);

// Error codes of an error stop besides the scanner's.
constexpr int ERROR_TRACK_COMMAND = 255;
constexpr int ERROR_TIMING = 0x100;

// Prepares the tracks for play (mode 2) or overdub (mode 3); returns playMask (0 = nothing to play).
uint16_t preparePlay(int mode);
// An external Continue while stopped: the play state for playing on from where the tracks stand (a
// Song Position Pointer placed them). The tracks' first events are decoded by the caller.
void prepareContinue();
// True when a loop restart can happen inside the play thread: looping on, plain play, the start
// measure before the end measure. Any thread.
bool loopsInPlay();
// Body of the play thread (time-critical). Started by MPU commands 0x0A, 0x0B and 0x2A.
void playThread();
// The handler of the host messages a producer of them (the play thread, a SysEx capture) meets:
// clock 0xFD, all end 0xFC, acknowledgement 0xFE; the dispatcher's dispatchMessage.
using MarkHandler = void (*)(uint8_t message, int mode);
// Starts the play thread, which hands its host messages to `marks`; false (after an 800 Hz beep)
// when its real-time priority was refused.
bool startPlayThread(bool beepOnPriorityFailure, MarkHandler marks);
// Waits for the last play thread to end (shutdown and tests).
void joinPlayThread();
// True while a play thread runs.
bool playThreadRunning();
// The software part of MPU command `command`.
void softCommand(uint8_t command);
// A note off for each note the program's sends left on (not only all-notes-off, which many
// instruments ignore); the tracks send their status again after it.
void endSoundingNotes();
// Sends sustain-off on the channels in sustainMask (all 16 when `all`) and clears it.
void releaseSustain(bool all);
// The quantize of a delay d (0 to 239) against grid g and half h; up to twice the grid.
int32_t quantizeDelay(int32_t d, int32_t grid, int32_t half);
// Sets quantizeGrid for item 0 (off) to 7 of the Quantize list (any thread).
void setQuantize(int item);
// Reports an error stop of track t with `code`, once per play start; sets stopRequest.
void errorStop(int t, int code);
// Handles the track command of track t's current event during play; 0, or ERROR_TRACK_COMMAND.
int playTrackCommand(int t);
// True when the handler of track t's current meta event or track command may show a box, or
// changes what it cannot change twice: the play thread sends what the instant holds before it.
bool playHandlerWaitsForOutput(int t);

// 8 (after "Sorry, I can't do this right now...") while play or recording runs; otherwise 0.
[[nodiscard]] int isBusy();

}  // namespace vrl

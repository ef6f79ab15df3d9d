// Playing an editor's marked block ("Play Sequence"): in time or one record per step signal, on a
// time-critical thread of its own. Only one block plays at a time in the program.
// Window thread, except where a function says otherwise.
#pragma once

#include <cstdint>

#include "ui/window.h"

namespace vrl {

// Posted by the step-play thread to the playing editor's dialog, which hands them to
// stepPlayMessage: the banner moves past line mp1; the run mp2 has ended.
constexpr uint32_t UM_STEP_BANNER = WM_USER + 0x40;
constexpr uint32_t UM_STEP_ENDED = WM_USER + 0x41;

// The stack of the program's real-time threads.
constexpr uint32_t STEP_PLAY_STACK = 16384;
constexpr int STEP_PLAY_PRIORITY_DELTA = 5;
// The tone of a refused play: another block plays.
constexpr uint32_t PLAY_REFUSED_HZ = 70;
constexpr uint32_t PLAY_REFUSED_MS = 60;

// Button 139: plays the block of track t's editor; beeps and starts nothing while any block plays.
void playBlock(int track);
// Button 140: asks the playing block to stop; a waiting step is released.
void stopBlock(int track);
// The "+" key or a double click of mouse button 2: plays the next record when stepping.
void stepRelease();
// Posts the step signal (turning "Step-play (+)" off releases a waiting step).
void postStepSignal();

// True while a block of track t's editor plays (its buffer must not change meanwhile).
bool blockPlaying(int track);
// Editing commands of a playing editor: shows "Please Stop-Play first" (owned by `owner`) and
// returns true when track t's block plays.
bool refuseWhilePlaying(int track, Hwnd owner);

// An editor that closes while its block plays: asks the thread to stop and waits until it has ended
// (MAINEDIT). The thread only posts to windows, so this cannot wait on the window thread.
void waitBlockEnd();

// The private messages above, for the editor's dialog procedure; 0.
MResult stepPlayMessage(Hwnd dialog, uint32_t msg, MParam mp1, MParam mp2);
// WM_DESTROY of an editor's dialog: a run that has ended but whose end message has not been taken
// is completed; a run still going completes itself.
void stepPlayDialogGone(Hwnd dialog);


// Runs of the step-play thread started so far (tests).
uint32_t stepPlayRuns();

}  // namespace vrl

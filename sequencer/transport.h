// The transport: the state machine behind Play, Pause, FastFwd, Notes Off and Sys Reset.
// The operations run on the window thread unless said otherwise.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/playback.h"
#include "sequencer/transport_state.h"

namespace vrl {

// Begins (true) or undoes the close sequence: transport.closing and the device link's own flag.
void setClosing(bool closing);

// The Play button, the Song Editor's Play, looping and the external Start.
void startPlay();
// The Pause button: pause while playing, continue while paused, end a take while recording.
void togglePause();
// FastFwd pressed: sets fastForwarding and starts the fast-forward thread.
void startFastForward();
// FastFwd released: the thread ends after its current step.
void releaseFastForward();
// Waits for the fast-forward thread to end (shutdown and tests).
void joinFastForward();
// Body of the fast-forward thread: one measure every 100 ms while the button is held.
void fastForward();
// The Notes Off button: all notes off on 16 channels and every sustain pedal released.
void notesOff();
// The Sys Reset button and File New (only while idle); asks first when there are unsaved changes.
void sysReset();
// The interface was lost: play, a take and fast-forward end at once, the buttons come up and the
// transport is idle. Window thread. The text that tells the user, for what was stopped.
const char* stopForLostLink();
// Returns the interface and the software MPU to their idle settings (also at start-up).
void resetInterface();

}  // namespace vrl

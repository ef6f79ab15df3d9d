// Remote control: three MIDI events from the user's keyboard drive Play, Re-take and
// Pause/Start/Stop. The recording merge hands every incoming event to matchRemoteEvent.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/track_store.h"

namespace vrl {


// Posted to the remote control setup dialog when an event was captured:
// mp1 = status | data1 << 8 | data2 << 16 | length << 24, mp2 = the function (0 to 2).
constexpr uint32_t UM_REMOTE_CAPTURED = 0x1023;

// Function order of remoteEvent and remoteText.
constexpr int REMOTE_PLAY = 0;
constexpr int REMOTE_RETAKE = 1;
constexpr int REMOTE_PAUSE = 2;

// Capture is armed: the next incoming event becomes the selected function's event. Kept beside the
// settings record (whose transient bit 0x20 of remoteFlags it stands for), so that the input side
// never writes the record.
extern std::atomic<bool> remoteCaptureArmed;

// Input side (never allocates, only posts): 8 when the event is used up by remote control (a
// capture, a match, the release of a remote key) or may not be recorded now; 0 when the merge
// may record it.
[[nodiscard]] int matchRemoteEvent(const EventRecord& event);

// MPU 0x8B (input on) while stopped when remote control or external control needs it, else 0x8A.
void sendInputMode();

}  // namespace vrl

// The transport: the state machine behind Play, Pause, FastFwd, Notes Off and Sys Reset.
// The operations run on the window thread unless said otherwise.
#pragma once

#include <atomic>
#include <cstdint>


namespace vrl {

// transportMode values
constexpr uint8_t MODE_IDLE = 0;
constexpr uint8_t MODE_RECORD = 1;
constexpr uint8_t MODE_PLAY = 2;
constexpr uint8_t MODE_OVERDUB = 3;
constexpr uint8_t MODE_LEARN = 5;          // waiting for a remote-control event to learn
constexpr uint8_t MODE_CANCELLED = 0x1B;   // a take being cancelled
constexpr uint8_t MODE_SYSEX = 0xF0;       // receiving System Exclusive into a track

// Transport state shared by the window thread, the play thread and the MIDI input thread.
struct TransportState {
    std::atomic<uint8_t> transportMode{MODE_IDLE};
    std::atomic<uint8_t> standbyState{0};    // 1 a take is armed, 2 count-off running
    std::atomic<bool> beatPhase{false};
    std::atomic<uint8_t> beat{0};            // beats counted in the current measure
    std::atomic<uint16_t> currentMeasure{1};
    std::atomic<uint16_t> songMeasures{1};
    std::atomic<uint16_t> endMeasure{9999};
    std::atomic<uint8_t> externalControl{0}; // 2: an external device starts and stops playback
    std::atomic<bool> fastForwarding{false};
    std::atomic<uint16_t> restoreStartMeasure{0};
    std::atomic<uint32_t> startTime{0};      // millisecond counter at the start of play or recording
    std::atomic<uint32_t> stopTime{0};
    std::atomic<bool> beatLamp{false};
    std::atomic<bool> closing{false};        // the main window's close sequence has begun
};
extern TransportState transport;

// Begins (true) or undoes the close sequence: transport.closing and the device link's own flag.
void setClosing(bool closing);

// Main window command ids the transport posts (WM_COMMAND, mp1 = id).
constexpr uint16_t CMD_SYS_RESET = 200;
constexpr uint16_t CMD_PAUSE = 205;
constexpr uint16_t CMD_PLAY = 207;
// Song Editor command: play or recording ended.
constexpr uint16_t CMD_EDITOR_PLAY_ENDED = 0x872;

// Button ids of the button bar.
constexpr uint16_t BUTTON_OVERDUB = 203;
constexpr uint16_t BUTTON_RECORD = 204;
constexpr uint16_t BUTTON_PAUSE = 205;
constexpr uint16_t BUTTON_FASTFWD = 206;
constexpr uint16_t BUTTON_PLAY = 207;

// Posted to the main client window by the engine (any thread):
// UM_BUTTON_STATE: mp1 = button id, mp2 = state as the graphic button's state message 0x52B takes it
//   (1 down, 0 up); for the Pause button as its message 0x531 takes it (1 up, 2 down).
// UM_BUTTON_TEXT: mp1 = button id, mp2 = a `const char*` to a string with static storage.
constexpr uint32_t UM_BUTTON_STATE = 0x1010;
constexpr uint32_t UM_BUTTON_TEXT = 0x1011;
constexpr uint16_t BUTTON_DOWN = 1;
constexpr uint16_t BUTTON_UP = 0;
constexpr uint16_t PAUSE_UP = 1;
constexpr uint16_t PAUSE_DOWN = 2;

void postButtonState(uint16_t button, uint16_t state);
void postButtonText(uint16_t button, const char* text);

// 8 (after "Sorry, I can't do this right now...") while play or recording runs; otherwise 0.
[[nodiscard]] int isBusy();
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
// MPU 0x8B (input on) while stopped when remote control or external control needs it, else 0x8A.
void sendInputMode();

}  // namespace vrl

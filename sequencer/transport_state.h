// The transport's shared state, its commands and the button bar's ids.
#pragma once

#include <atomic>
#include <cstdint>

#include "devlink/engine_sink.h"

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

// The buttons of the button bar the engine sets; the main window knows their ids.
enum class EngineButton : uint8_t { Overdub, Record, Pause, FastFwd, Play };
constexpr EngineButton BUTTON_OVERDUB = EngineButton::Overdub;
constexpr EngineButton BUTTON_RECORD = EngineButton::Record;
constexpr EngineButton BUTTON_PAUSE = EngineButton::Pause;
constexpr EngineButton BUTTON_FASTFWD = EngineButton::FastFwd;
constexpr EngineButton BUTTON_PLAY = EngineButton::Play;

// Notified to the engine sink's main window (any thread):
// UM_BUTTON_STATE: mp1 = the EngineButton, mp2 = state as the graphic button's state message 0x52B takes it
//   (1 down, 0 up); for the Pause button as its message 0x531 takes it (1 up, 2 down).
// UM_BUTTON_TEXT: mp1 = the EngineButton, mp2 = a `const char*` to a string with static storage.
constexpr uint32_t UM_BUTTON_STATE = 0x1010;
constexpr uint32_t UM_BUTTON_TEXT = 0x1011;
constexpr uint16_t BUTTON_DOWN = 1;
constexpr uint16_t BUTTON_UP = 0;
constexpr uint16_t PAUSE_UP = 1;
constexpr uint16_t PAUSE_DOWN = 2;

inline void postButtonState(EngineButton button, uint16_t state) {
    engineNotify(EngineWindow::Main, UM_BUTTON_STATE, uintptr_t(button), state);
}
inline void postButtonText(EngineButton button, const char* text) {
    engineNotify(EngineWindow::Main, UM_BUTTON_TEXT, uintptr_t(button), reinterpret_cast<uintptr_t>(text));
}

}  // namespace vrl

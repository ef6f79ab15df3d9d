// The engine's sink: how devlink, the sequencer and the song files report to whoever runs them
// (the program's windows, vrltool's terminal, a test). The engine names a window by its role and
// never includes the window layer.
#pragma once

#include <cstdint>

namespace vrl {

// The windows the engine tells about things.
enum class EngineWindow : uint8_t {
    Frame,          // the main frame (its title)
    Main,           // the main client window: transport, index, beat, most boxes
    ControlPanel,
    Preferences,
    Sysex,          // the SysEx dialog
    SongEditor,
    RecordStandby,
    Trace,
    Jumbo,          // the jumbo measure display
    Remote,         // the remote control setup dialog
};

// Commands the engine gives a window, as if the user chose them there; the sink knows their ids.
enum class EngineCommand : uint8_t {
    Play = 1,       // main window: Play
    Pause,          // main window: Pause
    Retake,         // main window: Re-take
    PlayEnded,      // song editor: play or recording ended
    StartRecording, // record standby: Start Recording
    StopRecording,  // record standby: Stop Recording
    Cancel,         // record standby: Cancel
};

// Answers of box(): the button the user chose.
constexpr int BOX_OK = 1;
constexpr int BOX_CANCEL = 2;
constexpr int BOX_YES = 6;
constexpr int BOX_NO = 7;

// Notifications of the engine (notify's msg).
constexpr uint32_t UM_REFRESH = 0x1001;         // control panel, preferences, SysEx dialog, song editor
constexpr uint32_t UM_REDRAW = 0x1003;          // main window, mp1 = part mask
constexpr uint32_t UM_MEASURE = 0x1005;         // measure begun (control panel)
constexpr uint32_t UM_EDITOR_MEASURE = 0x1006;  // measure begun or play started (song editor)
constexpr uint32_t UM_DRAW_INDEX = 0x1007;      // main window: draw one index cell, mp1 = track, mp2 = colour
constexpr uint32_t UM_DRAW_BEAT = 0x1008;       // main window: beat display, mp1 = beat number (1 = first), mp2 = lamp lit

// Part masks of UM_REDRAW.
constexpr uint8_t REDRAW_ALL = 0xFF;
constexpr uint8_t REDRAW_NUMBERS = 0x80;
constexpr uint8_t REDRAW_CONTENT = 0x40;
constexpr uint8_t REDRAW_CHANNELS = 0x20;
constexpr uint8_t REDRAW_INDEX = 0x10;
constexpr uint8_t REDRAW_NAMES = 0x08;
constexpr uint8_t REDRAW_MEASURE = 0x04;

class EngineSink {
public:
    virtual ~EngineSink() = default;
    // A box of kind 'I', 'W', 'E' or 'C' (a question) owned by `owner`; returns the BOX_ answer.
    // Waits for the user: never called on a real-time thread (see engineBox).
    virtual int box(char kind, EngineWindow owner, const char* text) = 0;
    // Notification msg to a window; any thread: never waits, never allocates. False when the window
    // is not open (or cannot take it), and then nothing happens.
    virtual bool notify(EngineWindow to, uint32_t msg, uintptr_t mp1 = 0, uintptr_t mp2 = 0) = 0;
    // The window's command, as if chosen there; any thread, as notify.
    virtual bool command(EngineWindow to, EngineCommand c) = 0;
    // True while the window is open; any thread.
    virtual bool isOpen(EngineWindow window) = 0;
    // The main frame's title. Window thread.
    virtual void setTitle(const char* text) = 0;
};

// The sink the engine reports to; until one is set, a sink that shows nothing and answers BOX_OK.
EngineSink& engineSink();
// Set before the engine runs (null: back to the silent sink).
void setEngineSink(EngineSink* sink);

// Shorthands for the current sink.
inline bool engineNotify(EngineWindow to, uint32_t msg, uintptr_t mp1 = 0, uintptr_t mp2 = 0) {
    return engineSink().notify(to, msg, mp1, mp2);
}
inline bool engineCommand(EngineWindow to, EngineCommand c) { return engineSink().command(to, c); }
inline bool engineWindowOpen(EngineWindow window) { return engineSink().isOpen(window); }

}  // namespace vrl

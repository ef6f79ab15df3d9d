// The engine's reports on the program's windows.
#include "dialogs/window_engine_sink.h"

#include "dialogs/record_setup.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

// Returns the atomic itself, not its value, so each caller loads the handle as it is at that
// moment. Main, and a value without a case, ends at the main window.
std::atomic<Hwnd>& handleOf(EngineWindow w) {
    switch (w) {
    case EngineWindow::Frame: return appWindows.frame;
    case EngineWindow::ControlPanel: return appWindows.controlPanel;
    case EngineWindow::Preferences: return appWindows.preferences;
    case EngineWindow::Sysex: return appWindows.sysex;
    case EngineWindow::SongEditor: return appWindows.songEditor;
    case EngineWindow::RecordStandby: return appWindows.recordStandby;
    case EngineWindow::Trace: return appWindows.trace;
    case EngineWindow::Jumbo: return appWindows.jumbo;
    case EngineWindow::Remote: return appWindows.remote;
    case EngineWindow::Main: break;
    }
    return appWindows.main;
}

// The command id of the window the command goes to.
uint16_t commandId(EngineCommand c) {
    // Gives the id that travels in WM_COMMAND, so the target window handles the engine's command
    // like a press of its own button. Cancel leaves the switch and becomes DID_CANCEL.
    switch (c) {
    case EngineCommand::Play: return BTN_PLAY;
    case EngineCommand::Pause: return BTN_PAUSE;
    case EngineCommand::Retake: return BTN_RETAKE;
    case EngineCommand::PlayEnded: return SE_REFRESH;
    case EngineCommand::StartRecording: return SB_START;
    case EngineCommand::StopRecording: return SB_STOP;
    case EngineCommand::Cancel: break;
    }
    return DID_CANCEL;
}

int answerOf(int result) {
    switch (result) {
    case MB_RESULT_CANCEL: return BOX_CANCEL;
    case MB_RESULT_YES: return BOX_YES;
    case MB_RESULT_NO: return BOX_NO;
    // Every result other than Cancel, Yes and No counts as OK, so a caller that needs consent
    // should test for BOX_YES.
    default: return BOX_OK;
    }
}

class WindowEngineSink final : public EngineSink {
public:
    int box(char kind, EngineWindow owner, const char* text) override {
        return answerOf(messageBox(kind, handleOf(owner).load(), text));
    }
    bool notify(EngineWindow to, uint32_t msg, uintptr_t mp1, uintptr_t mp2) override {
        // Loaded once, so the test and the post use the same handle even if the window closes in
        // between. A closed window gives false and nothing is posted.
        const Hwnd hwnd = handleOf(to).load();
        return hwnd != 0 && postAnyThread(hwnd, msg, mp1, mp2);
    }
    bool command(EngineWindow to, EngineCommand c) override { return notify(to, WM_COMMAND, commandId(c), 0); }
    // True only for the moment of the call, as the window may close right after. The result of
    // notify tells whether a post went through.
    bool isOpen(EngineWindow window) override { return handleOf(window).load() != 0; }
    void setTitle(const char* text) override {
        // Without a frame window the title is dropped, not kept for later.
        if (const Hwnd frame = appWindows.frame.load()) setWindowText(frame, text);
    }
};

WindowEngineSink sink;

}  // namespace

EngineSink& windowEngineSink() { return sink; }

// The engine receives a pointer to the static object above, which lives until the program ends.
void useWindowEngineSink() { setEngineSink(&sink); }

}  // namespace vrl

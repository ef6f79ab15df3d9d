// vrltool's sinks: the program's boxes, which without windows are lines on standard error; the
// engine's notifications go to the few headless windows a command opens.
#include "app/vrltool/commands.h"
#include "devlink/engine_sink.h"
#include "songfiles/song_sink.h"
#include "ui/app_windows.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

class ToolSongSink final : public SongFileSink {
public:
    void message(char kind, const char* text) override { messageBox(kind, 0, text); }
    bool confirmReplace(const char* question) override { return messageBox('C', 0, question) == MB_RESULT_YES; }
    void busy(bool) override {}
    void trackLoaded(int) override {}
    void songLoaded(bool) override {}
};

// The windows of vrltool: a main window (play, record, sysex) and the Bulk Dump dialog (sysex).
Hwnd toolWindow(EngineWindow w) {
    if (w == EngineWindow::Main) return appWindows.main.load();
    if (w == EngineWindow::Sysex) return appWindows.sysex.load();
    return 0;
}

class ToolEngineSink final : public EngineSink {
public:
    int box(char kind, EngineWindow, const char* text) override {
        return messageBox(kind, 0, text) == MB_RESULT_YES ? BOX_YES : BOX_OK;
    }
    bool notify(EngineWindow to, uint32_t msg, uintptr_t mp1, uintptr_t mp2) override {
        const Hwnd hwnd = toolWindow(to);
        return hwnd != 0 && postAnyThread(hwnd, msg, mp1, mp2);
    }
    // vrltool's windows take the engine's commands as they are: WM_COMMAND with the EngineCommand.
    bool command(EngineWindow to, EngineCommand c) override { return notify(to, WM_COMMAND, uintptr_t(c), 0); }
    bool isOpen(EngineWindow window) override { return toolWindow(window) != 0; }
    void setTitle(const char*) override {}
};

}  // namespace

EngineSink& toolEngineSink() {
    static ToolEngineSink sink;
    return sink;
}

SongFileSink& toolSongSink() {
    static ToolSongSink sink;
    return sink;
}

}  // namespace vrl

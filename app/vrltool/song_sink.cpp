// vrltool's sinks: the load's and save's messages in the command line's words; the engine's boxes go
// the same way (the box backend vrltool installs), its notifications to the few headless windows a
// command opens.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/vrltool/commands.h"
#include "devlink/engine_sink.h"
#include "songfiles/song_file.h"
#include "songfiles/song_sink.h"
#include "ui/app_windows.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

namespace {

class ToolSongSink final : public SongFileSink {
public:
    void message(char kind, const char* text) override {
        const std::string& file = songFile.path;
        if (std::strstr(text, " cannot be played by Vorlane/2") != nullptr) {
            toolMessage(kind, file + ": " + unplayableReason(file));
            return;
        }
        toolMessage(kind, commandLineWords(text, file));
    }
    bool confirmReplace(const char*) override { return replaceAllowed(songFile.path); }
    void busy(bool) override {}
    void trackLoaded(int) override {}
    void songLoaded(bool) override {}

    bool identifying = false;

private:
    // Why the file is not a song: a folder, not one of the formats, or values no play can use.
    std::string unplayableReason(const std::string& file) const {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::string("cannot read: ") + std::strerror(EISDIR);
        if (identifying) return "not a song: neither a .VR song nor a Standard MIDI File";
        return "cannot be played: its timebase, tempo or meter is unusable";
    }
};

ToolSongSink sink;

// The windows of vrltool: a main window (play, record, sysex) and a Bulk Dump window (sysex).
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
    static ToolEngineSink engineSink;
    return engineSink;
}

SongFileSink& toolSongSink() { return sink; }

bool loadSongFile(const char* path) {
    setSongFileName(path);
    sink.identifying = true;
    const bool identified = identifySongFile(sink) == SONG_OK;
    sink.identifying = false;
    return identified && loadSong(sink) == SONG_OK;
}

}  // namespace vrl

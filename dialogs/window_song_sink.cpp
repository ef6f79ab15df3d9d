/*
 * Shows the song file code's reports on the program's windows. Boxes return only when the user has
 * answered, while redraws are posted and run later from the message queue. The sink has no state
 * and looks up the window handles at each call.
 */
#include "dialogs/window_song_sink.h"

#include "devlink/engine_sink.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "ui/msgbox.h"
#include "ui/window.h"
#include "ui/window_ops.h"

namespace vrl {

namespace {

class WindowSongSink final : public SongFileSink {
public:
    void message(char kind, const char* text) override { messageBox(kind, appWindows.main, text); }
    bool confirmReplace(const char* question) override {
        return messageBox('C', appWindows.main, question) == MB_RESULT_YES;
    }
    void busy(bool on) override { setBusyPointer(on ? 1 : 0); }
    void trackLoaded(int t) override { post(appWindows.main, UM_DRAW_INDEX, MParam(t), 1); }
    void songLoaded(bool loaded) override {
        post(appWindows.main, UM_REDRAW, REDRAW_ALL);
        // The editor is refreshed only after a successful load and only if it is open.
        if (loaded && appWindows.songEditor != 0) post(appWindows.songEditor, WM_COMMAND, SE_REFRESH);
    }
};

}  // namespace

SongFileSink& windowSongSink() {
    static WindowSongSink sink;
    return sink;
}

}  // namespace vrl

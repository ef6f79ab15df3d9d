// vrltool's song file sink: the program's boxes, which without windows are lines on standard error.
#include "app/vrltool/commands.h"
#include "songfiles/song_sink.h"
#include "ui/msgbox.h"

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

}  // namespace

SongFileSink& toolSongSink() {
    static ToolSongSink sink;
    return sink;
}

}  // namespace vrl

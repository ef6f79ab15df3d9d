// vrltool's song file sink: the load's and save's messages in the command line's words.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/vrltool/commands.h"
#include "songfiles/song_file.h"
#include "songfiles/song_sink.h"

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

}  // namespace

SongFileSink& toolSongSink() { return sink; }

bool loadSongFile(const char* path) {
    setSongFileName(path);
    sink.identifying = true;
    const bool identified = identifySongFile(sink) == SONG_OK;
    sink.identifying = false;
    return identified && loadSong(sink) == SONG_OK;
}

}  // namespace vrl

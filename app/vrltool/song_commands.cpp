// vrltool list, info and convert, and the start-up the subcommands share.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/vrltool/commands.h"
#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "eventeditor/event_list.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"
#include "songfiles/song_file.h"

namespace vrl {

namespace {

// Reads VRLNPM.INI of the current folder over the settings record when a valid one is there.
void readSettingsFile() {
    const int fd = ::open(SETTINGS_FILE_NAME, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t image[SETTINGS_SIZE];
    size_t got = 0;
    while (got < sizeof image) {
        const ssize_t n = ::read(fd, image + got, sizeof image - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != sizeof image) return;
    SettingsRecord record;
    decodeSettings(image, record);
    if (record.signature != SETTINGS_SIGNATURE) return;
    repairTrackSizes(record);
    copySettings(record, settings);
}

// 1 to 16 from text, or 0.
int trackNumber(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && n >= 1 && n <= 16) ? static_cast<int>(n) : 0;
}

// The name of track t up to its NUL (at most 16 characters), trailing blanks cut.
std::string trackNameText(int t) {
    std::string name;
    for (int k = 0; k < 16 && song.trackName[t][k] != '\0'; ++k) name += song.trackName[t][k];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Prints the event list of track t as the Track Event Editor lists the whole track.
bool printTrack(int t) {
    std::printf("Track %d\n", t + 1);
    if (song.usedLength[t] > 0 && tracks.buffer[t][0] == 0xF0) {
        std::printf("SysEx %d bytes\n", static_cast<int>(song.usedLength[t]));
        return true;
    }
    EventList list;
    const int rc = buildEventList(t, 0, 0, 9999, list);
    for (const std::string& line : list.lines) std::printf("%s\n", isSeparatorLine(line) ? "-" : line.c_str());
    return rc == 0;
}

}  // namespace

int usageError(const char* text) {
    std::fprintf(stderr, "E: %s\n", text);
    return EXIT_USAGE;
}

bool startCore() {
    setEngineSink(&toolEngineSink());
    // Without an interface the MPU commands of a load go to the software MPU.
    openSimulatedLink();
    readSettingsFile();
    const int failed = allocateTrackBuffers(settings.trackSize);
    if (failed != 0) {
        std::fprintf(stderr, "E: no memory for the buffer of track %d\n", failed);
        return false;
    }
    clearSong();
    resetPositions(0);
    return true;
}

void stopCore() { freeTrackBuffers(); }

bool loadSongFile(const char* path) {
    setSongFileName(path);
    return identifySongFile(toolSongSink()) == SONG_OK && loadSong(toolSongSink()) == SONG_OK;
}

namespace {

// The extension of path's last component, from its last "." (nullptr without one).
const char* extensionOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::strrchr(slash != nullptr ? slash : path, '.');
}

bool isMidiName(const char* path) {
    const char* dot = extensionOf(path);
    return dot != nullptr && strcasecmp(dot, ".mid") == 0;
}

}  // namespace

bool isSaveName(const char* path) {
    const char* dot = extensionOf(path);
    return dot != nullptr && (strcasecmp(dot, ".mid") == 0 || strcasecmp(dot, ".vr") == 0);
}

bool saveSongFile(const char* path) {
    setSongFileName(path);
    songFile.saveAsMidi = isMidiName(path);
    const int rc = saveSong(toolSongSink());
    return rc == SONG_OK || rc == SONG_REPLACED;
}

int commandList(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usageError("usage: vrltool list FILE [TRACK]");
    const int only = argc == 3 ? trackNumber(argv[2]) : 0;
    if (argc == 3 && only == 0) return usageError("TRACK must be a number from 1 to 16");
    if (!startCore()) return EXIT_FAILED;
    int status = EXIT_DONE;
    if (!loadSongFile(argv[1])) {
        status = EXIT_FAILED;
    } else {
        for (int t = 0; t < TRACK_COUNT; ++t) {
            if (only != 0 ? t != only - 1 : song.usedLength[t] <= 2) continue;
            if (!printTrack(t)) status = EXIT_FAILED;
        }
    }
    std::fflush(stdout);
    stopCore();
    return status;
}

int commandInfo(int argc, char** argv) {
    if (argc != 2) return usageError("usage: vrltool info FILE");
    if (!startCore()) return EXIT_FAILED;
    int status = EXIT_DONE;
    if (!loadSongFile(argv[1])) {
        status = EXIT_FAILED;
    } else {
        int count = 0;
        for (int t = 0; t < TRACK_COUNT; ++t)
            if (song.usedLength[t] > 2) ++count;
        std::printf("timebase %u\ntempo %u\nmeter %u\ntracks %d\n", unsigned{song.timebase}, unsigned{song.tempo},
                    unsigned{song.beatsPerMeasure}, count);
        for (int t = 0; t < TRACK_COUNT; ++t) {
            if (song.usedLength[t] <= 2) continue;
            const std::string name = trackNameText(t);
            std::printf("%d %d %u %u%s%s\n", t + 1, static_cast<int>(song.usedLength[t]), unsigned{cursor[t].measures},
                        unsigned{song.channelMap[t]}, name.empty() ? "" : " ", name.c_str());
        }
    }
    std::fflush(stdout);
    stopCore();
    return status;
}

int commandConvert(int argc, char** argv) {
    if (argc != 3) return usageError("usage: vrltool convert IN OUT");
    const char* out = argv[2];
    if (!isSaveName(out)) return usageError("OUT must end in .VR or .MID");
    if (!startCore()) return EXIT_FAILED;
    int status = EXIT_FAILED;
    if (loadSongFile(argv[1])) status = saveSongFile(out) ? EXIT_DONE : EXIT_FAILED;
    stopCore();
    return status;
}

}  // namespace vrl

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
    // read may return fewer bytes than asked for, so it is repeated until the image is full; end
    // of file or an error leaves it short.
    while (got < sizeof image) {
        const ssize_t n = ::read(fd, image + got, sizeof image - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A short file is ignored as a whole. A longer one is accepted, but only its first
    // SETTINGS_SIZE bytes count.
    if (got != sizeof image) return;
    // Decoded into a local record, so a wrong signature leaves the current settings untouched.
    SettingsRecord record;
    decodeSettings(image, record);
    if (record.signature != SETTINGS_SIGNATURE) return;
    // Must come before the copy, as startCore allocates the track buffers from these sizes.
    repairTrackSizes(record);
    copySettings(record, settings);
}

// The name of track t up to its NUL (at most 16 characters), trailing blanks cut.
std::string trackNameText(int t) {
    std::string name;
    // The bound is tested first because a name may fill all 16 places without a NUL.
    for (int k = 0; k < 16 && song.trackName[t][k] != '\0'; ++k) name += song.trackName[t][k];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

int usageError(const char* text) {
    std::fprintf(stderr, "E: %s\n", text);
    return EXIT_USAGE;
}

// Readies the state that loads and takes work on, in a fixed order: the sink and link first, then
// the settings, whose track sizes the buffers need, and the empty song last. After false the
// callers return without calling stopCore.
bool startCore() {
    setEngineSink(&toolEngineSink());
    // Without an interface the MPU commands of a load go to the software MPU.
    openSimulatedLink();
    readSettingsFile();
    // A result other than 0 is the number of the track whose buffer could not be allocated.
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

namespace {

// The extension of path's last component, from its last "." (nullptr without one).
const char* extensionOf(const char* path) {
    // The search starts at the last slash, so a dot in a folder's name does not count:
    // "takes.v1/song" has no extension.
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

// The name alone chooses the format: .mid in either case saves as MIDI, anything else as a song.
// The path is set first because the sink's replace question reads it from songFile. Replacing a
// file counts as success like creating one.
bool saveSongFile(const char* path) {
    setSongFileName(path);
    songFile.saveAsMidi = isMidiName(path);
    const int rc = saveSong(toolSongSink());
    return rc == SONG_OK || rc == SONG_REPLACED;
}

int commandInfo(int argc, char** argv) {
    if (argc != 2) return usageError("usage: vrltool info FILE");
    if (!startCore()) return EXIT_FAILED;
    installToolBoxes(argv[1]);
    int status = EXIT_DONE;
    if (!loadSongFile(argv[1])) {
        status = EXIT_FAILED;
    } else {
        int count = 0;
        // A used length of 2 or less is treated as an empty track, here and in the listing below,
        // so the count matches the lines printed.
        for (int t = 0; t < TRACK_COUNT; ++t)
            if (song.usedLength[t] > 2) ++count;
        std::printf("timebase %u\ntempo %u\nmeter %u\ntracks %d\n", unsigned{song.timebase}, unsigned{song.tempo},
                    unsigned{song.beatsPerMeasure}, count);
        for (int t = 0; t < TRACK_COUNT; ++t) {
            if (song.usedLength[t] <= 2) continue;
            const std::string name = trackNameText(t);
            // Track number, used length, measures and channel, then the name. The blank before the
            // name is printed only when there is one, so unnamed tracks leave no trailing blank.
            std::printf("%d %d %u %u%s%s\n", t + 1, static_cast<int>(song.usedLength[t]), unsigned{cursor[t].measures},
                        unsigned{song.channelMap[t]}, name.empty() ? "" : " ", name.c_str());
        }
    }
    std::fflush(stdout);
    stopCore();
    return status;
}

int commandConvert(int argc, char** argv) {
    constexpr const char* usage = "usage: vrltool convert IN OUT [--force]";
    const char* names[2] = {};
    int count = 0;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        // --force may stand anywhere among the names; a third name or another option is a usage
        // error.
        if (std::strcmp(argv[i], "--force") == 0) force = true;
        else if (argv[i][0] != '-' && count < 2) names[count++] = argv[i];
        else return usageError(usage);
    }
    if (count != 2) return usageError(usage);
    const char* out = names[1];
    if (!isSaveName(out)) return usageError("OUT must end in .VR or .MID");
    if (!startCore()) return EXIT_FAILED;
    installToolBoxes(names[0]);
    int status = EXIT_FAILED;
    // The load comes first, so a bad IN fails before the user is asked about OUT. mayWriteOutput
    // also notes the allowed path, which replaceAllowed compares when the save asks. With no own
    // file given, converting a song onto itself needs consent too.
    if (loadSongFile(names[0]) && mayWriteOutput(out, force, nullptr)) {
        // The boxes were set up with IN for the load; from here on the work concerns OUT.
        installToolBoxes(out);
        status = saveSongFile(out) ? EXIT_DONE : EXIT_FAILED;
    }
    stopCore();
    return status;
}

}  // namespace vrl

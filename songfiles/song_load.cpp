#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devlink/engine_sink.h"
#include "sequencer/chase.h"
#include "sequencer/meta_event.h"
#include "sequencer/positioning.h"
#include "sequencer/scan_inline.h"
#include "sequencer/scanner.h"
#include "sequencer/song_image.h"
#include "sequencer/song_change.h"
#include "sequencer/song_reset.h"
#include "sequencer/song_values.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "songfiles/song_file.h"
#include "songfiles/song_io.h"
#include "songfiles/song_sink.h"

namespace vrl {

SongFileState songFile;

namespace {

// The file between identifySongFile and loadSong.
struct OpenSong {
    int fd = -1;
    int kind = SONG_KIND_NONE;
    int32_t headerSize = 0;
    FileBytes bytes;  // read whole when it was identified
};
OpenSong openSong;

void closeOpenSong() {
    if (openSong.fd >= 0) ::close(openSong.fd);
    openSong = OpenSong{};
}

// Track t as one pass over it with scanNext leaves it, from the walk that built its index: its
// meta events applied in order, its record, cursor and the scanner's state where the pass ends.
void passFromWalk(int t, const LoadWalk& walk) {
    EventRecord& e = current[t];
    for (const LoadWalk::Meta& m : walk.metas) {
        e.kind = m.kind;
        e.dataLength = m.dataLength;
        e.flags = uint8_t((e.flags & (EV_EDITOR_1 | EV_EDITOR_2)) | EV_META);
        scanner.dataPosition[t] = m.dataPosition;
        (void)applyMetaEvent(t, t);
    }
    // The fields the walk's events wrote are theirs; the others keep what the record held.
    const TrackScan& end = walk.end;
    EventRecord r = end.event;
    constexpr uint8_t editorBits = EV_EDITOR_1 | EV_EDITOR_2;
    r.flags = uint8_t((r.flags & ~editorBits) | (e.flags & editorBits));
    r.reserved0 = e.reserved0;
    r.reserved20 = e.reserved20;
    if (!(end.written & WROTE_LAST_STATUS)) r.lastStatus = e.lastStatus;
    if (!(end.written & WROTE_CHANNEL)) r.channel = e.channel;
    if (!(end.written & WROTE_ARGUMENT)) r.argument = e.argument;
    if (!(end.written & WROTE_DATA_LENGTH)) r.dataLength = e.dataLength;
    e = r;
    if (end.written & WROTE_DATA_LENGTH) scanner.dataPosition[t] = end.dataPosition;
    scanner.lengthBytes[t] = end.lengthBytes;
    scanner.lastByte[t] = end.lastByte;
    if (end.statusReset)
        setStatusReset(t);
    else
        clearStatusReset(t);
    cursor[t].index = song.usedLength[t];
}

// Scans every loaded track once and applies its meta events in track order; 0 or 8. A track whose
// index walk went straight through it takes that walk as its pass.
int afterLoadPass(SongFileSink& sink, const LoadWalk* walks) {
    resetPositions(0);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        TrackCursor& c = cursor[t];
        c.buffer = tracks.buffer[t];
        c.limit = song.usedLength[t];
        if (song.usedLength[t] > 0 && tracks.buffer[t][0] == 0xF0) continue;
        c.source = SOURCE_TRACK;
        c.index = 0;
        if (walks[t].straight) {
            passFromWalk(t, walks[t]);
            continue;
        }
        while (c.index < song.usedLength[t]) {
            if (scanNextInline(t) != SCAN_OK) {
                showInvalidData(sink, t);
                return SONG_FAILED;
            }
            if (current[t].flags & EV_META) (void)applyMetaEvent(t, t);
        }
    }
    return SONG_OK;
}

// The native path after the file was identified; 0 or 8.
int loadNative(SongFileSink& sink, FileBytes& file, int32_t headerSize) {
    uint8_t image[SONG_IMAGE_SIZE];
    if (!file.read(image, static_cast<size_t>(headerSize))) {
        showInvalidData(sink, 0);
        return SONG_FAILED;
    }
    SongHeader header;
    readSongHeader(header);
    decodeSongImage(image, headerSize, header, songReserved);
    applySongHeader(header);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const int32_t used = song.usedLength[t];
        if (!makeTrackRoom(t, used)) {
            sinkMessage(sink, 'E', "Overrun on T%d", t + 1);
            return SONG_FAILED;
        }
        if (used < 0 || !file.read(tracks.buffer[t], static_cast<size_t>(used))) {
            showInvalidData(sink, t);
            return SONG_FAILED;
        }
        if (used == 0) emptyTrack(t);  // nothing stored: the track is empty
    }
    if (song.timebase == 0) setTimebase(120);
    // Values with which no measure or tempo can be computed make the file unplayable.
    if (song.tempo == 0 || !usableMeter(song.timebase, song.beatsPerMeasure)) {
        sinkMessage(sink, 'E', "%.12s cannot be played by Vorlane/2", songFile.fileName);
        return SONG_FAILED;
    }
    // The tracks' indexes are built now, and their walks serve as the pass over the tracks.
    std::vector<LoadWalk> walks(TRACK_COUNT);
    reportIndexWalks(walks.data());
    trackChanged(SONG_CHANGED_ALL);
    reportIndexWalks(nullptr);
    const int rc = afterLoadPass(sink, walks.data());
    // A tempo set at the song's first tick is its tempo (files kept the last change read).
    if (const uint8_t tempo = tempoAtSongStart(); rc == SONG_OK && tempo != 0) setSongTempo(tempo);
    return rc;
}

// Points every track cursor at its buffer, readable up to the used length.
void attachCursors() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        cursor[t].buffer = tracks.buffer[t];
        cursor[t].limit = song.usedLength[t];
    }
}

// The song in memory as it was before a load, put back whole when the load fails.
struct SongBackup {
    SongHeader header;
    SongReserved reserved;
    std::unique_ptr<uint8_t[]> bytes;  // every track's used bytes, one after the other
    int32_t length[TRACK_COUNT] = {};  // of each track
    int32_t size[TRACK_COUNT] = {};    // the tracks' sizes (a load may have enlarged them)
    bool modified = false;
};

void keepSong(SongBackup& b) {
    readSongHeader(b.header);
    b.reserved = songReserved;
    size_t total = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        b.length[t] = tracks.buffer[t] != nullptr ? std::clamp<int32_t>(song.usedLength[t], 0, tracks.size[t]) : 0;
        b.size[t] = tracks.size[t];
        total += size_t(b.length[t]);
    }
    b.bytes = std::make_unique_for_overwrite<uint8_t[]>(total);
    size_t at = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (b.length[t] > 0) std::memcpy(b.bytes.get() + at, tracks.buffer[t], size_t(b.length[t]));
        at += size_t(b.length[t]);
    }
    b.modified = songModified.load();
}

void restoreSong(const SongBackup& b) {
    applySongHeader(b.header);
    songReserved = b.reserved;
    size_t at = 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        tracks.size[t] = b.size[t];
        if (tracks.buffer[t] != nullptr && b.length[t] > 0)
            std::memcpy(tracks.buffer[t], b.bytes.get() + at, size_t(b.length[t]));
        at += size_t(b.length[t]);
        song.usedLength[t] = b.length[t];
    }
    songModified.store(b.modified);
}

// The engine's sink while a song loads: a warning or error the load showed already is not shown
// again (the load, the index walks, the pass and the measure count decode the same events).
// Filters the loading thread's boxes only; lives as long as the program, as other threads may
// still hold it after a load.
class OnceEachBox final : public EngineSink {
public:
    void begin() {
        EngineSink* now = &engineSink();
        if (now == this) return;
        inner_.store(now);
        loader_ = std::this_thread::get_id();
        shown_.clear();
        setEngineSink(this);
    }
    void end() {
        if (&engineSink() == this) setEngineSink(inner_.load());
        shown_.clear();
    }
    int box(char kind, EngineWindow owner, const char* text) override {
        if ((kind == 'W' || kind == 'E') && std::this_thread::get_id() == loader_) {
            if (std::find(shown_.begin(), shown_.end(), text) != shown_.end()) return BOX_OK;
            shown_.emplace_back(text);
        }
        return inner().box(kind, owner, text);
    }
    bool notify(EngineWindow to, uint32_t msg, uintptr_t mp1, uintptr_t mp2) override {
        return inner().notify(to, msg, mp1, mp2);
    }
    bool command(EngineWindow to, EngineCommand c) override { return inner().command(to, c); }
    bool isOpen(EngineWindow window) override { return inner().isOpen(window); }
    void setTitle(const char* text) override { inner().setTitle(text); }

private:
    EngineSink& inner() { return *inner_.load(); }
    std::atomic<EngineSink*> inner_{nullptr};  // set before the sink is first installed
    std::vector<std::string> shown_;
    std::atomic<std::thread::id> loader_{};  // the thread that loads: boxes of others pass unfiltered
};
OnceEachBox onceEachBox;

void finishLoad(SongFileSink& sink) {
    resetInterface();
    attachCursors();
    positionSong(-1);
    resetPositions(0);
    attachCursors();
    loading.store(false);
    sink.songLoaded(true);
}

}  // namespace

bool readSongFile(int fd, size_t most, FileBytes& out) {
    out = FileBytes{};
    struct stat st {};
    // A regular file in one read of its size; anything else as far as it goes.
    size_t want = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                      ? std::min<size_t>(static_cast<size_t>(st.st_size), most)
                      : std::min<size_t>(most, 1 << 16);
    for (;;) {
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(want);
        if (out.size > 0) std::memcpy(grown.get(), out.data.get(), out.size);
        out.data = std::move(grown);
        while (out.size < want) {
            const ssize_t got = ::pread(fd, out.data.get() + out.size, want - out.size, static_cast<off_t>(out.size));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) return true;
            out.size += static_cast<size_t>(got);
        }
        if (want >= most || S_ISREG(st.st_mode)) return true;
        want = std::min(most, want * 2);
    }
}

void sinkMessage(SongFileSink& sink, char kind, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink.message(kind, text);
}

SongFileSink& silentSongSink() {
    struct Silent final : SongFileSink {
        void message(char, const char*) override {}
        bool confirmReplace(const char*) override { return true; }
        void busy(bool) override {}
        void trackLoaded(int) override {}
        void songLoaded(bool) override {}
    };
    static Silent sink;
    return sink;
}

bool makeTrackRoom(int t, int64_t needed) {
    if (needed <= tracks.size[t]) return true;
    if (needed > TRACK_SIZE_MAX || tracks.buffer[t] == nullptr) return false;
    tracks.size[t] = int32_t(std::min<int64_t>(TRACK_SIZE_MAX, (needed + 999) / 1000 * 1000));
    return true;
}

void showInvalidData(SongFileSink& sink, int t) {
    sinkMessage(sink, 'E', "This file contains invalid MIDI data\n on track %d", t + 1);
}

void emptyTrack(int t) {
    if (tracks.buffer[t] == nullptr || tracks.size[t] < 2) return;
    tracks.buffer[t][0] = 0x00;
    tracks.buffer[t][1] = 0xFC;
    song.usedLength[t] = 2;
}

void clearForLoad() {
    clearSong();
    resetPositions(0);
}

void setSongFileName(const char* name) {
    songFile.path = name != nullptr ? name : "";
    const size_t slash = songFile.path.rfind('/');
    const char* base = songFile.path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    const size_t n = std::min(std::strlen(base), sizeof songFile.fileName - 1);
    std::memcpy(songFile.fileName, base, n);
    songFile.fileName[n] = '\0';
}

int openSongKind() { return openSong.kind; }

int identifySongFile(SongFileSink& sink) {
    closeOpenSong();
    const int fd = ::open(songFile.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        sinkMessage(sink, 'E', "%.12s cannot be opened, Try again  RC:%d", songFile.fileName, errno);
        return SONG_FAILED;
    }
    // The whole file is read here, in one read from its start; loadSong works on these bytes.
    FileBytes bytes;
    const bool whole = readSongFile(fd, SONG_FILE_USABLE, bytes) && bytes.size >= 4;
    uint8_t head[4] = {};
    if (whole) std::memcpy(head, bytes.data.get(), 4);
    const uint32_t signature = uint32_t{head[0]} | (uint32_t{head[1]} << 8) | (uint32_t{head[2]} << 16) |
                               (uint32_t{head[3]} << 24);
    int kind = SONG_KIND_NONE;
    int32_t headerSize = 0;
    if (whole && signature == OLD_SONG_SIGNATURE) {
        kind = SONG_KIND_NATIVE;
        headerSize = OLD_SONG_IMAGE_SIZE;
    } else if (whole && signature == SONG_SIGNATURE) {
        kind = SONG_KIND_NATIVE;
        headerSize = SONG_IMAGE_SIZE;
    } else if (whole && std::memcmp(head, "MThd", 4) == 0) {
        kind = SONG_KIND_MIDI;
    }
    if (kind == SONG_KIND_NONE) {
        sinkMessage(sink, 'E', "%.12s cannot be played by Vorlane/2", songFile.fileName);
        ::close(fd);
        return SONG_FAILED;
    }
    openSong = OpenSong{fd, kind, headerSize, std::move(bytes)};
    return SONG_OK;
}

int loadSong(SongFileSink& sink) {
    if (openSong.fd < 0) {
        sinkMessage(sink, 'E', "%.12s cannot be opened, Try again  RC:%d", songFile.fileName, EBADF);
        return SONG_FAILED;
    }
    SongBackup before;
    keepSong(before);
    // The load tells of its own change at its end, which builds the indexes of what it loaded.
    onceEachBox.begin();
    // Each song starts from the set sizes; a track it needs larger is enlarged as it loads.
    for (int t = 0; t < TRACK_COUNT; ++t)
        if (tracks.buffer[t] != nullptr) tracks.size[t] = tracks.setSize[t];
    holdIndexBuilds(true);
    clearForLoad();
    holdIndexBuilds(false);
    loading.store(true);
    int rc = SONG_FAILED;
    FileBytes& file = openSong.bytes;
    file.position = 0;
    if (openSong.kind == SONG_KIND_NATIVE) {
        rc = loadNative(sink, file, openSong.headerSize);
    } else {
        rc = importMidi(sink, file);
        scanner.scratchTrack = -1;
    }
    // A load that fails leaves the song as it was. A native load has told of its change already.
    if (rc != SONG_OK) restoreSong(before);
    if (rc != SONG_OK || openSong.kind != SONG_KIND_NATIVE) trackChanged(SONG_CHANGED_ALL);
    if (rc == SONG_OK) {
        for (int t = 0; t < TRACK_COUNT; ++t)
            if (tracks.size[t] > tracks.setSize[t])
                sinkMessage(sink, 'W', "Note: track %d was enlarged to %d bytes", t + 1, int(tracks.size[t]));
        finishLoad(sink);
        songModified.store(false);
    } else {
        attachCursors();
        resetPositions(0);
        attachCursors();
        sink.songLoaded(false);
    }
    loading.store(false);
    onceEachBox.end();
    closeOpenSong();
    sink.busy(false);
    return rc;
}

}  // namespace vrl

#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_io.h"
#include "songfiles/song_sink.h"

namespace vrl {

namespace {

// A variable-length quantity: 7 bits per byte, most significant first.
void putVarLen(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void putEndOfTrack(std::vector<uint8_t>& out, uint64_t delta) {
    putVarLen(out, delta);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
}

// Starts a chunk; returns where its length goes.
size_t beginChunk(std::vector<uint8_t>& out) {
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    return out.size() - 4;
}

void endChunk(std::vector<uint8_t>& out, size_t lengthAt) {
    const uint32_t length = static_cast<uint32_t>(out.size() - lengthAt - 4);
    for (int k = 0; k < 4; ++k) out[lengthAt + k] = static_cast<uint8_t>(length >> (8 * (3 - k)));
}

void writeConductor(std::vector<uint8_t>& out) {
    const size_t at = beginChunk(out);
    // Tempos below 4 need more than the 24 bits of the event: the slowest it holds stands for them.
    const uint8_t tempo = song.tempo;
    uint32_t us = 60000000u / (tempo != 0 ? tempo : 100);
    if (us > 0xFFFFFF) us = 0xFFFFFF;
    out.insert(out.end(), {0x00, 0xFF, 0x51, 0x03});
    appendBe(out, us, 3);
    out.insert(out.end(), {0x00, 0xFF, 0x58, 0x04, song.beatsPerMeasure, 0x02, 0x18, 0x08});
    putEndOfTrack(out, 0);
    endChunk(out, at);
}

// A SysEx dump track: 0xF0, the count, the data, the closing delta time and End of Track.
void writeSysExTrack(std::vector<uint8_t>& out, int t) {
    const uint8_t* buf = tracks.buffer[t];
    const int32_t timingAt = song.usedLength[t] - 2;
    // A closing delta time above 239 was stored as 0xF8 bytes after the dump's last 0xF7.
    int32_t dataEnd = timingAt;
    while (dataEnd > 1 && buf[dataEnd - 1] == 0xF8) --dataEnd;
    if (dataEnd <= 1 || buf[dataEnd - 1] != 0xF7) dataEnd = timingAt;
    const uint64_t delta = uint64_t{240} * static_cast<uint32_t>(timingAt - dataEnd) + buf[timingAt];
    const size_t at = beginChunk(out);
    out.push_back(0xF0);
    putVarLen(out, static_cast<uint32_t>(dataEnd - 1));
    out.insert(out.end(), buf + 1, buf + dataEnd);
    putEndOfTrack(out, delta);
    endChunk(out, at);
}

// An ordinary track, walked with the scanner; false after a scanner error.
bool writeTrack(std::vector<uint8_t>& out, int t) {
    const size_t at = beginChunk(out);
    // The name as the program shows it: up to its NUL, trailing blanks not written.
    const char* name = song.trackName[t];
    uint8_t n = 0;
    for (uint8_t k = 0; k < 16 && name[k] != '\0'; ++k)
        if (name[k] != ' ') n = uint8_t(k + 1);
    out.insert(out.end(), {0x00, 0xFF, 0x03, n});
    out.insert(out.end(), name, name + n);
    out.insert(out.end(), {0x00, 0xFF, 0x20, 0x01, song.channelMap[t]});

    TrackCursor& c = cursor[t];
    c.buffer = tracks.buffer[t];
    c.limit = song.usedLength[t];
    c.source = SOURCE_TRACK;
    c.index = 0;
    const uint64_t bar = uint64_t{song.timebase} * song.beatsPerMeasure;
    uint64_t pending = 0;
    bool statusCancelled = false;  // a meta event was written: the next channel event names its status
    while (c.index < song.usedLength[t] - 2) {
        if (scanNext(t) != SCAN_OK) return false;
        const EventRecord& e = current[t];
        const uint64_t delay = static_cast<uint32_t>(e.delay);
        if ((e.flags & EV_TRACK_COMMAND) && e.status == CMD_REST) {
            pending += delay + uint64_t{e.data1} * bar;
        } else if ((e.flags & EV_TRACK_COMMAND) && e.status == CMD_XFER) {
            pending += delay;
        } else if (e.flags & EV_META) {
            putVarLen(out, pending + delay);
            pending = 0;
            out.push_back(0xFF);
            out.push_back(e.kind);
            putVarLen(out, e.dataLength);
            const uint8_t* data = c.buffer + scanner.dataPosition[t];
            out.insert(out.end(), data, data + e.dataLength);
            statusCancelled = true;
        } else if (e.flags & EV_TRACK_COMMAND) {
            // An old-style command other than REST and XFER keeps its meaning in the meta form.
            putVarLen(out, pending + delay);
            pending = 0;
            const uint8_t* p = c.buffer + c.index - 5;
            out.insert(out.end(), {0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF, p[0], p[1], p[2], p[3], p[4]});
            statusCancelled = true;
        } else if (e.flags & EV_MARK) {
            pending += delay;
        } else {
            putVarLen(out, pending + delay);
            pending = 0;
            if (!(e.flags & EV_RUNNING_STATUS) || statusCancelled) out.push_back(e.status);
            statusCancelled = false;
            out.push_back(e.data1);
            if (e.flags & EV_TWO_DATA) out.push_back(e.data2);
        }
    }
    // The timing byte before the end mark is the track's last delay: the end's time keeps it.
    const uint8_t last = c.buffer[song.usedLength[t] - 2];
    if (last < 0xF0) pending += last;
    putEndOfTrack(out, pending);
    endChunk(out, at);
    return true;
}

}  // namespace

int buildMidiImage(std::vector<uint8_t>& out, SongFileSink& sink) {
    out.clear();
    int chunks = 1;
    for (int t = 0; t < TRACK_COUNT; ++t)
        if (song.usedLength[t] > 2) ++chunks;
    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    appendBe(out, static_cast<uint32_t>(chunks), 2);
    appendBe(out, song.timebase, 2);
    resetPositions(0);
    writeConductor(out);
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (song.usedLength[t] <= 2) continue;
        if (tracks.buffer[t][0] == 0xF0) {
            writeSysExTrack(out, t);
        } else if (!writeTrack(out, t)) {
            resetPositions(0);
            sink.message('E', "Severe error scanning file");
            return 8;
        }
    }
    resetPositions(0);
    return 0;
}

}  // namespace vrl

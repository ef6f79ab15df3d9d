#include "sequencer/chase.h"

#include <cstring>

#include "devlink/devlink.h"
#include "sequencer/meta_event.h"
#include "sequencer/scanner.h"
#include "sequencer/track_store.h"

namespace vrl {

namespace {

constexpr int16_t UNSET = -1;
constexpr int LAST_CONTROLLER = 119;  // 120 to 127 are channel mode messages

// The last values met before the start point, per output channel.
struct ChannelState {
    int16_t program = UNSET;
    int16_t controller[LAST_CONTROLLER + 1];
    int32_t bend = UNSET;
};
ChannelState channels[16];

// Bit k of started[t][channel][key / 32]: a note of track t started before the point and still held.
uint32_t started[TRACK_COUNT][16][4];
// What chaseToStart found, for a loop's restart at the same point.
uint32_t startedAtPoint[TRACK_COUNT][16][4];
bool chased = false;
uint8_t tempoAtPoint = 0;

// The tempo of event e when it is a Set Tempo whose data lie at `at` of the cursor's bytes, else 0.
uint8_t setTempoOf(const EventRecord& e, const TrackCursor& c, int32_t at) {
    if (!(e.flags & EV_META) || (e.flags & EV_TRACK_COMMAND) || e.kind != 0x51 || e.dataLength < 3) return 0;
    if (at < 0 || at + 3 > c.limit) return 0;
    const uint8_t* d = c.buffer + at;
    return tempoFromMicroseconds((uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2]);
}

// The scratch cursor at the start of track t.
void scratchAt(int t) {
    pointCursor(CURSOR_SCRATCH, tracks.buffer[t], song.usedLength[t], SOURCE_TRACK);
    current[CURSOR_SCRATCH] = EventRecord{};
}

void sendMessage(uint8_t status, uint8_t data1, int data2) {
    sendRoom(3);
    sendByte(status, SEND_QUEUE);
    sendByte(data1, data2 < 0 ? SEND_QUEUE_FLUSH : SEND_QUEUE);
    if (data2 >= 0) sendByte(uint8_t(data2), SEND_QUEUE_FLUSH);
}

// Records the event of the scratch cursor (a channel message of track t).
void collect(int t, const EventRecord& e) {
    const uint8_t map = song.channelMap[t];
    const uint8_t ch = map != 0 ? uint8_t((map - 1) & 0x0F) : uint8_t(e.channel & 0x0F);
    const uint8_t key = e.data1 & 0x7F;
    uint32_t& bits = started[t][e.channel & 0x0F][key / 32];
    switch (e.kind) {
    case 0x90:
        if (e.data2 != 0) {
            bits |= 1u << (key % 32);
            break;
        }
        [[fallthrough]];
    case 0x80:
        bits &= ~(1u << (key % 32));
        break;
    case 0xB0:
        if (key <= LAST_CONTROLLER) channels[ch].controller[key] = int16_t(e.data2 & 0x7F);
        break;
    case 0xC0:
        if (song.filter != 3) channels[ch].program = int16_t(key);
        break;
    case 0xE0:
        channels[ch].bend = int32_t(e.data1 & 0x7F) | (int32_t(e.data2 & 0x7F) << 7);
        break;
    default:
        break;
    }
}

// Bank before program, then the other controllers, then the bend.
void sendChased() {
    for (int ch = 0; ch < 16; ++ch) {
        const ChannelState& c = channels[ch];
        const uint8_t cc = uint8_t(0xB0 | ch);
        for (int n : {0, 32})
            if (c.controller[n] != UNSET) sendMessage(cc, uint8_t(n), c.controller[n]);
        if (c.program != UNSET) sendMessage(uint8_t(0xC0 | ch), uint8_t(c.program), -1);
        for (int n = 1; n <= LAST_CONTROLLER; ++n)
            if (n != 32 && c.controller[n] != UNSET) sendMessage(cc, uint8_t(n), c.controller[n]);
        if (c.bend != UNSET) sendMessage(uint8_t(0xE0 | ch), uint8_t(c.bend & 0x7F), (c.bend >> 7) & 0x7F);
    }
}

}  // namespace

void clearChase() {
    std::memset(started, 0, sizeof started);
    chased = false;
}

void chaseAgain() {
    if (!chased) return;
    std::memcpy(started, startedAtPoint, sizeof started);
    sendChased();
}

void chaseToStart(uint16_t mask) {
    clearChase();
    for (ChannelState& c : channels) {
        c.program = UNSET;
        for (int16_t& v : c.controller) v = UNSET;
        c.bend = UNSET;
    }
    TrackCursor& s = cursor[CURSOR_SCRATCH];
    tempoAtPoint = 0;
    int64_t tempoTick = -1;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (!((mask >> t) & 1u) || tracks.buffer[t] == nullptr || tracks.buffer[t][0] == 0xF0) continue;
        scratchAt(t);
        const int32_t point = cursor[t].index;
        int64_t tick = 0;  // along the bytes, repeats not followed
        while (s.index < point) {
            if (scanNext(CURSOR_SCRATCH) != SCAN_OK) break;
            const EventRecord& e = current[CURSOR_SCRATCH];
            tick += e.delay;
            if (!(e.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND))) collect(t, e);
            else if (const uint8_t tempo = setTempoOf(e, s, scanner.dataPosition[CURSOR_SCRATCH]);
                     tempo != 0 && tick >= tempoTick) {
                tempoAtPoint = tempo;
                tempoTick = tick;
            }
        }
    }
    std::memcpy(startedAtPoint, started, sizeof started);
    chased = true;
    sendChased();
    // Every track's next message names its status again after these.
    for (int t = 0; t < TRACK_COUNT; ++t)
        if ((mask >> t) & 1u) setStatusReset(t);
}

uint8_t chasedTempo() { return tempoAtPoint; }

uint8_t tempoAtSongStart() {
    uint8_t tempo = 0;
    TrackScan s;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (tracks.buffer[t] == nullptr || song.usedLength[t] < 1 || tracks.buffer[t][0] == 0xF0) continue;
        s = TrackScan{};
        s.cursor.buffer = tracks.buffer[t];
        s.cursor.limit = song.usedLength[t];
        s.cursor.source = SOURCE_TRACK;
        while (s.cursor.index < song.usedLength[t]) {
            if (scanQuiet(t, s) != SCAN_OK || s.event.delay != 0) break;
            if (const uint8_t found = setTempoOf(s.event, s.cursor, s.dataPosition); found != 0) tempo = found;
            if (s.event.flags & EV_END_OF_TRACK) break;
        }
    }
    return tempo;
}

bool chasedNoteOff(int t, uint8_t channel, uint8_t key) {
    uint32_t& bits = started[t][channel & 0x0F][(key & 0x7F) / 32];
    const uint32_t bit = 1u << ((key & 0x7F) % 32);
    if (!(bits & bit)) return false;
    bits &= ~bit;
    return true;
}

void chasedNoteOn(int t, uint8_t channel, uint8_t key) {
    started[t][channel & 0x0F][(key & 0x7F) / 32] &= ~(1u << ((key & 0x7F) % 32));
}

}  // namespace vrl

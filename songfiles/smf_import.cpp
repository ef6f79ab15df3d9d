#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "sequencer/measure_index.h"
#include "sequencer/meta_event.h"
#include "sequencer/positioning.h"
#include "sequencer/scan_inline.h"
#include "sequencer/scanner.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_io.h"
#include "songfiles/song_sink.h"

namespace vrl {

bool smfChannelRuns = true;
int32_t smfTrackRoom = TRACK_SIZE_MAX;

namespace {

constexpr int MAX_CHUNKS = 17;

// The measure index of each track, recorded as the track is written.
MeasureIndexRecorder indexes[TRACK_COUNT];

// How a chunk's conversion ended.
enum class Outcome { Done, Failed, InvalidData };

// The track a chunk is converted into.
struct Target {
    int t;
    uint8_t* buf;
    int32_t size;
    int32_t index = 0;
    int64_t count = 0;   // ticks since the last measure end
    int64_t bar = 0;     // ticks of a measure, as the song's meter gives them now
    int64_t passed = 0;  // ticks of the measures ended before the current one
};

// The measure length of the song's meter.
int64_t barTicks() { return int64_t{song.timebase} * song.beatsPerMeasure; }

// Appends one byte, keeping room for the closing timing byte and end mark; false when full.
bool put(Target& w, uint8_t b) {
    if (w.index > w.size - 4) return false;
    w.buf[w.index++] = b;
    return true;
}

// A delay as 0xF8 bytes for each whole 240 ticks and a timing byte for the rest.
bool putDelay(Target& w, int64_t d) {
    if (d >= 240) {
        // As many as fit before the room kept at the end; put() refuses the first one more.
        const int64_t overflows = d / 240;
        const int64_t room = std::max<int64_t>(0, int64_t{w.size} - 4 - w.index + 1);
        const int64_t n = std::min(overflows, room);
        std::memset(w.buf + w.index, 0xF8, static_cast<size_t>(n));
        w.index += static_cast<int32_t>(n);
        if (n < overflows) return false;
        d -= overflows * 240;
    }
    return put(w, static_cast<uint8_t>(d));
}

// Writes the timing of delta time d, with a measure end at every bar line it reaches or crosses.
bool writeTiming(Target& w, int64_t d) {
    const int64_t bar = w.bar;
    if (d < 240 && w.count + d < bar && w.index <= w.size - 4) {
        // Inside the measure: the timing byte alone.
        w.buf[w.index++] = static_cast<uint8_t>(d);
        w.count += d;
        return true;
    }
    if (w.count >= bar) {
        // The meter shrank inside this measure: the measure ends here.
        if (!put(w, 0) || !put(w, 0xF9)) return false;
        w.passed += w.count;
        w.count = 0;
    }
    const int64_t before = w.count;
    w.count += d;
    if (w.count < bar) return putDelay(w, d);
    if (!putDelay(w, bar - before) || !put(w, 0xF9)) return false;
    w.passed += bar;
    int64_t rest = w.count - bar;
    for (; rest >= bar; rest -= bar) {
        if (!putDelay(w, bar) || !put(w, 0xF9)) return false;
        w.passed += bar;
    }
    w.count = rest;
    return putDelay(w, rest);
}

// The file's tempo changes. Those of a first chunk that a second replaces (a format 1 file's
// conductor track) go into the second's track at their places; those after that track's end go
// before its end mark once the song's end is known, as far as the song lasts. The song's tempo is
// the one in force at its start.
struct TempoMap {
    struct Change {
        int64_t tick;  // in song ticks from the track's start
        uint8_t data[3];
    };
    std::vector<Change> conductor;
    size_t next = 0;         // the first change not yet written into the replacing track
    bool collect = false;    // the chunk converted now is a conductor
    bool replacing = false;  // the chunk converted now replaces the conductor
    bool any = false;        // the file has a tempo change
    int startTempo = -1;     // the last change at tick 0, in beats a minute
    int64_t songEnd = 0;     // the latest end of a track kept, in song ticks
    // The replacing track as it stood before its end mark, when changes were left after it, and
    // the tick of that end mark.
    bool tailKept = false;
    Target tail{0, nullptr, 0};
    int64_t tailEnd = 0;
    bool left() const { return next < conductor.size(); }
    // Changes are left to write into the chunk converted now.
    bool pending() const { return replacing && left(); }
};

// Writes conductor change c at its tick (none before the track's place); false when full.
bool putTempoChange(Target& w, const TempoMap::Change& c) {
    return writeTiming(w, std::max<int64_t>(0, c.tick - (w.passed + w.count))) && put(w, 0xFF) && put(w, 0x51) &&
           put(w, 0x03) && put(w, c.data[0]) && put(w, c.data[1]) && put(w, c.data[2]);
}

TempoMap tempoMap;

// Bytes that the event of record e takes in a track after its timing.
int32_t bodySize(const EventRecord& e) {
    if (e.flags & EV_TRACK_COMMAND) return 12;
    if (e.flags & EV_META) return 3 + e.dataLength;
    if (e.flags & EV_MARK) return 1;
    return ((e.flags & EV_RUNNING_STATUS) ? 0 : 1) + ((e.flags & EV_TWO_DATA) ? 2 : 1);
}

// Writes the body of the event just decoded from the chunk; false when the track is full.
bool storeBody(Target& w, const EventRecord& e, const uint8_t* data) {
    if (!(e.flags & (EV_TRACK_COMMAND | EV_META | EV_MARK)) && w.index + 2 <= w.size - 4) {
        // A channel message, with room for all of its bytes.
        if (!(e.flags & EV_RUNNING_STATUS)) w.buf[w.index++] = e.status;
        w.buf[w.index++] = e.data1;
        if (e.flags & EV_TWO_DATA) w.buf[w.index++] = e.data2;
        return true;
    }
    if (e.flags & EV_TRACK_COMMAND) {
        static const uint8_t head[] = {0xFF, 0x7F, 0x09, 0x00, 0x0A, 0x1B, 0xFF};
        uint8_t p[5] = {};
        switch (e.status) {
            case CMD_XFER:
            case CMD_REST:
                p[0] = e.status, p[1] = static_cast<uint8_t>(e.argument), p[2] = static_cast<uint8_t>(e.argument >> 8);
                p[3] = e.data1, p[4] = 0xF7;
                break;
            case CMD_TRK_INIT:
                p[0] = e.status, p[1] = static_cast<uint8_t>(e.argument), p[2] = static_cast<uint8_t>(e.argument >> 8);
                p[3] = e.data1, p[4] = e.data2;
                break;
            case CMD_ADJUST:
                p[0] = e.status, p[1] = e.channel, p[2] = e.data1, p[3] = e.data2, p[4] = 0xF7;
                break;
            default:
                // An unknown command (already reported by the scanner) keeps its own bytes.
                std::memcpy(p, data + 4, 5);
                break;
        }
        for (uint8_t b : head)
            if (!put(w, b)) return false;
        for (uint8_t b : p)
            if (!put(w, b)) return false;
        return true;
    }
    if (e.flags & EV_META) {
        if (!put(w, 0xFF) || !put(w, e.kind) || !put(w, static_cast<uint8_t>(e.dataLength))) return false;
        for (int32_t k = 0; k < e.dataLength; ++k)
            if (!put(w, data[k])) return false;
        return true;
    }
    if (e.flags & EV_MARK) return put(w, e.data1);
    if (!(e.flags & EV_RUNNING_STATUS) && !put(w, e.status)) return false;
    if (!put(w, e.data1)) return false;
    return !(e.flags & EV_TWO_DATA) || put(w, e.data2);
}

// The most bytes a channel message of a run takes in the chunk: a delta time of 4 bytes, a status
// and two data bytes.
constexpr int32_t RUN_EVENT_MAX = 7;

// A channel message of a run, as the chunk holds it.
struct RunMessage {
    const uint8_t* body = nullptr;  // after its delta time
    const uint8_t* end = nullptr;
    uint32_t delay = 0;
    uint32_t status = 0;
    uint32_t data1 = 0;
    uint32_t data2 = 0;  // read for a message of two data bytes only
    bool running = false;
    bool two = false;
};

// Reads the message at p (RUN_EVENT_MAX bytes there) after one of the given status (a channel
// status when STATUS is set); false for anything a run leaves to the scanner: another kind of
// event, a byte the scanner reports, a delta time of more than 4 bytes, running status without a
// status.
template <bool STATUS = false>
[[gnu::always_inline]] inline bool readRunMessage(const uint8_t* p, uint32_t status, RunMessage& m) {
    const uint8_t* q = p + 1;
    uint32_t v = p[0];
    if (v & 0x80) [[unlikely]] {
        v &= 0x7F;
        uint32_t g = 0;
        do {
            if (q == p + 4) return false;
            g = *q++;
            v = (v << 7) | (g & 0x7F);
        } while (g & 0x80);
    }
    const uint8_t* const body = q;
    uint32_t a = *q++;
    const bool running = a < 0x80;
    if (!running) {
        if (a >= 0xF0) return false;
        status = a;
        a = *q++;
    } else if (!STATUS && status - 0x80 >= 0x70) {
        return false;
    }
    const bool two = (status & 0xE0) != 0xC0;
    uint32_t check = a;
    if (two) {
        m.data2 = *q++;
        check |= m.data2;
    }
    if (check & 0x80) return false;
    m.body = body;
    m.end = q;
    m.delay = v;
    m.status = status;
    m.data1 = a;
    m.running = running;
    m.two = two;
    return true;
}

// Writes message m at buf[at] (with its status byte when withStatus); the index after it.
[[gnu::always_inline]] inline int32_t putRunMessage(uint8_t* buf, int32_t at, const RunMessage& m, bool withStatus) {
    if (withStatus) buf[at++] = static_cast<uint8_t>(m.status);
    buf[at++] = static_cast<uint8_t>(m.data1);
    if (m.two) buf[at++] = static_cast<uint8_t>(m.data2);
    return at;
}

// The scratch record and the scanner's state as scanNext leaves them after message m at p;
// stored: as it was stored (with running status, or with its status again after a meta event).
void keepRunMessage(const uint8_t* p, const RunMessage& m, bool stored) {
    EventRecord& e = current[CURSOR_SCRATCH];
    e.delay = static_cast<int32_t>(m.delay);
    e.data1 = static_cast<uint8_t>(m.data1);
    e.data2 = static_cast<uint8_t>(m.data2);
    e.status = e.lastStatus = static_cast<uint8_t>(m.status);
    e.kind = static_cast<uint8_t>(m.status & 0xF0);
    e.channel = static_cast<uint8_t>(m.status & 0x0F);
    e.length = static_cast<uint8_t>((m.two ? 3 : 2) + (m.running ? 0 : 1));
    e.flags = static_cast<uint8_t>((e.flags & (EV_EDITOR_1 | EV_EDITOR_2)) | (m.two ? EV_TWO_DATA : 0) |
                                   (stored ? EV_RUNNING_STATUS : 0));
    scanner.lastByte[CURSOR_SCRATCH] = static_cast<uint8_t>(m.two ? m.data2 : m.data1);
    scanner.lengthBytes[CURSOR_SCRATCH] = static_cast<int32_t>(m.body - p);
}

// Where a run of channel messages stands: the chunk and the track bytes, the measure count, and
// the running status and second data byte the messages taken left.
struct RunState {
    const uint8_t* p;      // the next message
    const uint8_t* last;   // a message from here on is read whole
    const uint8_t* taken;  // the last message taken, or null
    uint8_t* buf;
    int32_t at;
    int32_t room;  // one timing byte and a message of three fit up to here
    int64_t count;
    int64_t bar;
    uint32_t status;
    uint32_t data2;
};

// Why convertPlain stopped at the message at r.p.
enum class RunStop { Other, Timing };

// Converts messages while each takes a timing byte alone (inside the measure, below 240 ticks),
// r.status a channel status: stops at one that does not (Timing) and before anything
// readRunMessage refuses, past `last` or, when ROOM is checked, past the room (Other); nothing
// of that event is taken. A message of the plain kind takes no more bytes in the track than in
// the chunk, so with room for the chunk's bytes up to `last` the room need not be checked.
template <bool ROOM>
[[gnu::noinline]] RunStop convertPlain(RunState& r, MeasureIndexRecorder& index) {
    // In locals what every message changes; the rest stays in r (the bytes stored may alias it).
    const uint8_t* p = r.p;
    uint8_t* const buf = r.buf;
    int32_t at = r.at;
    int64_t count = r.count;
    uint32_t status = r.status;
    RunStop stop = RunStop::Other;
    while (p <= r.last && (!ROOM || at <= r.room)) {
        RunMessage m;
        if (!readRunMessage<true>(p, status, m)) break;
        if (m.delay >= 240 || count + m.delay >= r.bar) {
            stop = RunStop::Timing;
            break;
        }
        r.taken = p;
        p = m.end;
        status = m.status;
        if (m.two) r.data2 = m.data2;
        count += m.delay;
        const int32_t start = at;
        buf[at++] = static_cast<uint8_t>(m.delay);
        at = putRunMessage(buf, at, m, !m.running);
        index.channel(start, start + 1, at, static_cast<uint8_t>(m.status), m.two);
    }
    r.p = p;
    r.at = at;
    r.count = count;
    r.status = status;
    return stop;
}

// A run of channel messages converted straight from the chunk's bytes, each written with its
// timing and recorded in the index as the scanner and storeBody would have. Stops before the first
// event it leaves to the scanner (readRunMessage), before one within the chunk's last
// RUN_EVENT_MAX bytes and, in the plain loop, when the track has fewer than 7 bytes of room left.
// The first message takes the delta time carried (of events not stored), and after a meta event
// its status is stored again. The scratch record, cursor and working state are left as scanNext
// leaves them. False when the track overran (message shown). The song's ticks are the file's here.
// A message at song tick stopAt or later is left too (a tempo change goes before it).
bool convertRun(SongFileSink& sink, Target& w, MeasureIndexRecorder& index, const uint8_t* chunk, int32_t len,
                int64_t& carried, int64_t stopAt) {
    TrackCursor& src = cursor[CURSOR_SCRATCH];
    if (len < RUN_EVENT_MAX || src.index > len - RUN_EVENT_MAX) return true;
    const bool reset = statusResetSet(CURSOR_SCRATCH);
    bool own = reset || carried != 0;  // the first message is taken here
    const EventRecord& e = current[CURSOR_SCRATCH];
    RunState r{chunk + src.index, chunk + (len - RUN_EVENT_MAX), nullptr, w.buf, w.index, w.size - 7, w.count, w.bar,
               e.lastStatus, e.data2};
    // A message whose timing left too little room for it as a whole: its bytes go in one by one.
    bool tail = false, timingFits = true;
    int32_t tailStart = 0, tailBody = 0;
    for (;;) {
        // The plain loop stops before the measure's end and before stopAt.
        r.bar = std::min(w.bar, stopAt - w.passed);
        // One message is taken here: the first after an event not stored or a meta event, one
        // before any status, and one with overflows or measure ends before it.
        if (!own && r.status - 0x80 < 0x70) {
            const bool roomy = int64_t{r.room} - r.at >= r.last - r.p;
            if ((roomy ? convertPlain<false>(r, index) : convertPlain<true>(r, index)) != RunStop::Timing) break;
        } else if (r.p > r.last) {
            break;
        }
        RunMessage m;
        if (!readRunMessage(r.p, r.status, m)) break;
        const int64_t d = m.delay + (own ? carried : 0);
        if (w.passed + r.count + d >= stopAt) break;
        r.taken = r.p;
        r.p = m.end;
        r.status = m.status;
        if (m.two) r.data2 = m.data2;
        const bool withStatus = !m.running || (own && reset);
        own = false;
        const int32_t start = r.at;
        const int64_t overflows = d / 240;
        if (r.count + d < r.bar && r.at + overflows <= r.room) {
            // Inside the measure: overflows and a timing byte, with room for the message after them.
            for (int64_t k = 0; k < overflows; ++k) r.buf[r.at++] = 0xF8;
            r.buf[r.at++] = static_cast<uint8_t>(d - 240 * overflows);
            r.count += d;
        } else {
            w.index = r.at;
            w.count = r.count;
            timingFits = writeTiming(w, d);
            r.at = w.index;
            r.count = w.count;
        }
        if (!timingFits || r.at > r.room + 1) {
            tail = true;
            tailStart = start;
            tailBody = r.at;
            break;
        }
        const int32_t body = r.at;
        r.at = putRunMessage(r.buf, r.at, m, withStatus);
        index.channel(start, body, r.at, static_cast<uint8_t>(m.status), m.two);
    }

    w.index = r.at;
    w.count = r.count;
    if (r.taken == nullptr) return true;
    // The last message taken, read again with the status it was read with (or its own).
    RunMessage m;
    m.data2 = r.data2;
    (void)readRunMessage(r.taken, r.status, m);
    keepRunMessage(r.taken, m, m.running && !(reset && r.taken == chunk + src.index));
    if (reset) clearStatusReset(CURSOR_SCRATCH);
    src.index = static_cast<int32_t>(r.p - chunk);
    carried = 0;
    if (tail) {
        if (!timingFits || !storeBody(w, current[CURSOR_SCRATCH], chunk)) {
            sink.message('E', "Track overrun");
            return false;
        }
        index.channel(tailStart, tailBody, w.index, static_cast<uint8_t>(m.status), m.two);
    }
    return true;
}

// The file's ticks to the song's: song ticks = file ticks * num / den, rounded, counted from the
// chunk's start so that rounding never accumulates and every event keeps its order.
struct Rescale {
    int64_t num = 1;
    int64_t den = 1;
    bool timeCode = false;  // ticks of a time-code division: tempo changes do not apply
    int64_t scaled(int64_t fileTicks) const { return num == den ? fileTicks : (fileTicks * num + den / 2) / den; }
};
Rescale rescale;

// The finest timebase a song holds: a measure of four beats still counts (usableMeter's bound).
constexpr int64_t RESCALED_TIMEBASE_LIMIT = 32767 / 4;

// The timebase for ticksPerBeat file ticks a beat: as it is when the song can hold it, otherwise
// the finest the song can hold, an exact divisor of it where there is one.
int64_t timebaseFor(int64_t ticksPerBeat) {
    if (ticksPerBeat <= RESCALED_TIMEBASE_LIMIT) return ticksPerBeat;
    const int64_t least = (ticksPerBeat + RESCALED_TIMEBASE_LIMIT - 1) / RESCALED_TIMEBASE_LIMIT;
    for (int64_t k = least; k < least * 2; ++k)
        if (ticksPerBeat % k == 0) return ticksPerBeat / k;
    return RESCALED_TIMEBASE_LIMIT;
}

// A SysEx dump chunk (its data begin with 0xF0): the dump goes into track t as it stands.
Outcome loadSysExDump(SongFileSink& sink, int t, const uint8_t* chunk, int32_t len) {
    indexes[t].drop();
    int32_t pos = 1;
    uint32_t n = 0, d = 0;
    int32_t count = 0;
    bool whole = readVarLen(chunk, len, pos, n, count) == 0 && n <= static_cast<uint32_t>(len - pos);
    if (whole) pos += static_cast<int32_t>(n);
    const int32_t dataEnd = pos;
    whole = whole && readVarLen(chunk, len, pos, d, count) == 0 && len - pos >= 3 && chunk[pos] == 0xFF &&
            chunk[pos + 1] == 0x2F && chunk[pos + 2] == 0x00;
    d = static_cast<uint32_t>(rescale.scaled(d));
    if (!whole) {
        sinkMessage(sink, 'E', "T%d: End-of-Track must follow SysEx data", t + 1);
        return Outcome::Failed;
    }
    // The closing delta time, in 0xF8 bytes and a timing byte when it exceeds 239.
    if (!makeTrackRoom(t, int64_t{n} + 3 + d / 240)) {
        sink.message('E', "Track overrun");
        return Outcome::Failed;
    }
    uint8_t* buf = tracks.buffer[t];
    buf[0] = 0xF0;
    std::memcpy(buf + 1, chunk + dataEnd - n, n);
    int32_t at = 1 + static_cast<int32_t>(n);
    for (uint32_t k = 0; k < d / 240; ++k) buf[at++] = 0xF8;
    buf[at++] = static_cast<uint8_t>(d % 240);
    buf[at++] = 0xFC;
    song.usedLength[t] = at;
    return Outcome::Done;
}

constexpr int RARE_SKIPPED = -1;  // a System Exclusive event was dropped

// An event the inline decoding left to the full scanner. System Exclusive (0xF0 and 0xF7 forms) is
// dropped, its delta time owed to the next event (RARE_SKIPPED); anything else is scanNext's.
int scanRare(SongFileSink& sink, int t, const uint8_t* chunk, int32_t len, int64_t& carried, bool& sysexShown) {
    TrackCursor& src = cursor[CURSOR_SCRATCH];
    int32_t pos = src.index, count = 0;
    while (pos < len && (chunk[pos] & 0x80)) ++pos;
    if (pos + 1 < len && (chunk[pos + 1] == 0xF0 || chunk[pos + 1] == 0xF7)) {
        uint32_t delta = 0, size = 0;
        pos = src.index;
        (void)readVarLen(chunk, len, pos, delta, count);
        ++pos;
        if (readVarLen(chunk, len, pos, size, count) != 0 || size > static_cast<uint32_t>(len - pos))
            return SCAN_END_OF_BUFFER;
        if (!sysexShown) sinkMessage(sink, 'W', "System Exclusive data on T:%d ignored", t + 1);
        sysexShown = true;
        carried += delta;
        src.index = pos + static_cast<int32_t>(size);
        return RARE_SKIPPED;
    }
    if (pos >= len) return SCAN_END_OF_BUFFER;  // the delta time runs to the chunk's end
    return scanNext(CURSOR_SCRATCH);
}

// Converts one track chunk into track t through the scratch cursor.
Outcome convertChunk(SongFileSink& sink, int t, const uint8_t* chunk, int32_t len) {
    TrackCursor& src = cursor[CURSOR_SCRATCH];
    src.buffer = const_cast<uint8_t*>(chunk);
    src.index = 0;
    src.limit = len;
    src.source = SOURCE_SMF;
    current[CURSOR_SCRATCH] = EventRecord{};
    clearStatusReset(CURSOR_SCRATCH);
    scanner.scratchTrack = int8_t(t);

    // Written with the room of the largest track size; the track is enlarged after when it needs it.
    Target w{t, tracks.buffer[t], std::min(smfTrackRoom, TRACK_SIZE_MAX)};
    w.bar = barTicks();
    MeasureIndexRecorder& index = indexes[t];
    index.start(t, w.buf, tracks.size[t], w.bar);
    int32_t expected = 0;
    int64_t carried = 0;  // delta time of events not stored, owed to the next one
    int64_t fileAt = 0, songAt = 0;  // file and song ticks of the last event written
    int64_t ahead = 0;  // song ticks of conductor tempo changes written since that event
    const bool rescaled = rescale.num != rescale.den;
    // Song ticks from the last written event to one d file ticks after it.
    auto songDelta = [&](int64_t d) { return rescaled ? rescale.scaled(fileAt + d) - songAt : d - ahead; };
    auto written = [&](int64_t d, int64_t ds) {
        fileAt += d;
        songAt += ds;
        ahead = 0;
    };
    // Writes the conductor's tempo changes due up to song tick `until`; false when the track is full.
    auto putTempos = [&](int64_t until) {
        for (; tempoMap.pending() && tempoMap.conductor[tempoMap.next].tick <= until; ++tempoMap.next) {
            const TempoMap::Change& c = tempoMap.conductor[tempoMap.next];
            const int64_t ds = std::max<int64_t>(0, c.tick - (w.passed + w.count));
            const int32_t start = w.index;
            if (!putTempoChange(w, c)) return false;
            index.other(w.index);
            expected += w.index - start;
            songAt += ds;
            ahead += ds;
        }
        return true;
    };
    // The track before its end mark at song tick `end`, while conductor changes are left after it.
    auto keepTail = [&](const Target& at, int64_t end) {
        if (!tempoMap.replacing) return;
        tempoMap.tailKept = tempoMap.pending();
        tempoMap.tail = at;
        tempoMap.tailEnd = end;
    };
    bool sysexShown = false;
    bool ended = false;
    const bool runs = smfChannelRuns && !rescaled && !tempoMap.collect;
    while (src.index < len) {
        if (runs && ahead == 0) {
            // Ticks are not rescaled: fileAt and songAt need not follow the run.
            const int32_t before = w.index;
            const int64_t stopAt = tempoMap.pending() ? tempoMap.conductor[tempoMap.next].tick : INT64_MAX;
            const bool fits = convertRun(sink, w, index, chunk, len, carried, stopAt);
            expected += w.index - before;
            if (!fits) return Outcome::Failed;
            if (src.index >= len) break;
        }
        // The common events straight away; the others looked at first.
        int rc = SCAN_OK;
        if (!scanCommonInline(CURSOR_SCRATCH, rc)) {
            rc = scanRare(sink, t, chunk, len, carried, sysexShown);
            if (rc == RARE_SKIPPED) continue;
        }
        if (rc != SCAN_OK) {
            showInvalidData(sink, t);
            return Outcome::InvalidData;
        }
        const EventRecord& e = current[CURSOR_SCRATCH];
        const uint8_t* data = chunk + scanner.dataPosition[CURSOR_SCRATCH];
        const int64_t d = carried + static_cast<uint32_t>(e.delay);
        const bool meta = (e.flags & EV_META) && !(e.flags & EV_TRACK_COMMAND);
        const int64_t at = w.passed + w.count + songDelta(d);  // the event's song tick
        if (tempoMap.pending() && !putTempos(at)) {
            sink.message('E', "Track overrun");
            return Outcome::Failed;
        }
        if (meta && e.kind == 0x51 && e.dataLength >= 3) {
            if (rescale.timeCode) {
                carried = d;
                continue;
            }
            tempoMap.any = true;
            const uint32_t us = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
            if (at == 0) tempoMap.startTempo = tempoFromMicroseconds(us);
            // One at tick 0 is the song's tempo, written by the export as the conductor's.
            if (tempoMap.collect && at > 0) tempoMap.conductor.push_back({at, {data[0], data[1], data[2]}});
        }
        if (meta && e.kind == 0x2F) {
            const int32_t start = w.index;
            keepTail(w, at);
            if (!writeTiming(w, std::max<int64_t>(0, songDelta(d))) || !put(w, 0xFC)) {
                sink.message('E', "Track overrun");
                return Outcome::Failed;
            }
            expected += w.index - start;
            index.other(w.index);
            if (!tempoMap.collect) tempoMap.songEnd = std::max(tempoMap.songEnd, w.passed + w.count);
            ended = true;
            break;
        }
        if (meta && e.kind == 0x58 && e.dataLength >= 1 && !usableMeter(song.timebase, data[0])) {
            sink.message('E', "Unsupported MIDI file");
            return Outcome::Failed;
        }
        if (meta) {
            const int used = applyMetaEvent(CURSOR_SCRATCH, t);
            w.bar = barTicks();  // a time signature changes it
            // The index is kept for one measure length: recorded again for a meter set before the
            // track's first bytes, given up for one that changes inside it.
            if (w.bar != index.measureTicks()) {
                if (w.index == 0)
                    index.start(t, w.buf, tracks.size[t], w.bar);
                else
                    index.drop();
            }
            if (used == META_USED) {
                carried = d;
                continue;
            }
        }
        const int32_t start = w.index;
        const int64_t ds = songDelta(d);
        bool stored = writeTiming(w, ds);
        const int32_t body = w.index;
        if (!stored || !storeBody(w, e, data)) {
            sink.message('E', "Track overrun");
            return Outcome::Failed;
        }
        written(d, ds);
        if (!(e.flags & (EV_TRACK_COMMAND | EV_META | EV_MARK)))
            index.channel(start, body, w.index, e.status, e.flags & EV_TWO_DATA);
        else
            index.other(w.index);
        const int32_t timingBytes = w.index - start - bodySize(e);
        expected += timingBytes + bodySize(e);
        carried = 0;
    }
    if (!ended) {
        sinkMessage(sink, 'W', "Warning - End-of-Track not found for T%d", t + 1);
        keepTail(w, w.passed + w.count);
        if (!tempoMap.collect) tempoMap.songEnd = std::max(tempoMap.songEnd, w.passed + w.count);
        w.buf[w.index++] = 0x00;
        w.buf[w.index++] = 0xFC;
        expected += 2;
        index.other(w.index);
    }
    if (w.index != expected) {
        sinkMessage(sink, 'E', "Warning:T%d mismatch- Actual length:%d  Adjusted length:%d", t + 1,
                    w.index, expected);
        return Outcome::Failed;
    }
    if (!makeTrackRoom(t, w.index)) {
        sink.message('E', "Track overrun");
        return Outcome::Failed;
    }
    song.usedLength[t] = w.index;
    return Outcome::Done;
}

// The conductor changes after the end of the track that replaced it and before the song's end go
// before that track's end mark, which follows the last of them. False when the track is full.
bool appendTempoTail(SongFileSink& sink) {
    if (!tempoMap.left() || tempoMap.conductor[tempoMap.next].tick >= tempoMap.songEnd) return true;
    Target w = tempoMap.tail;
    int64_t end = tempoMap.tailEnd;
    for (; tempoMap.left() && tempoMap.conductor[tempoMap.next].tick < tempoMap.songEnd; ++tempoMap.next) {
        const TempoMap::Change& c = tempoMap.conductor[tempoMap.next];
        if (!putTempoChange(w, c)) {
            sink.message('E', "Track overrun");
            return false;
        }
        end = std::max(end, c.tick);
    }
    if (!writeTiming(w, end - (w.passed + w.count)) || !put(w, 0xFC) || !makeTrackRoom(w.t, w.index)) {
        sink.message('E', "Track overrun");
        return false;
    }
    song.usedLength[w.t] = w.index;
    indexes[w.t].drop();
    return true;
}

// The tempo of the file's first chunk (its first Set Tempo event), in beats a minute; 120 without one.
uint32_t firstTempo(const FileBytes& file) {
    uint32_t bpm = 120;
    const uint8_t* base = file.data.get();
    const uint8_t* head = base ? base + file.position : nullptr;
    if (head != nullptr && file.size - file.position >= 8 && std::memcmp(head, "MTrk", 4) == 0) {
        const uint32_t len = std::min<uint32_t>(getBe32(head + 4), 1u << 20);
        if (len <= file.size - file.position - 8) {
            const uint8_t* c = head + 8;
            for (uint32_t k = 0; k + 5 < len; ++k) {
                if (c[k] == 0xFF && c[k + 1] == 0x51 && c[k + 2] == 0x03) {
                    const uint32_t us = (uint32_t{c[k + 3]} << 16) | (uint32_t{c[k + 4]} << 8) | c[k + 5];
                    if (us > 0) bpm = std::clamp<uint32_t>(60000000u / us, 1, 250);
                    break;
                }
            }
        }
    }
    return bpm;
}

// Sets the song's timebase and the rescale for the file's division; false when it is refused
// (0, or a time code that names no frame rate). A division too fine for the song is rescaled, a
// time code is converted at the file's tempo; the user is told what was converted.
bool chooseTimebase(SongFileSink& sink, const FileBytes& file, uint16_t division) {
    rescale = Rescale{};
    if (division & 0x8000) {
        const int fps = -int(int8_t(division >> 8));
        const int perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) return false;
        // 29 stands for 30 drop-frame: 29.97 frames a second.
        const double perSecond = fps == 29 ? 29.97 * perFrame : double(fps * perFrame);
        const uint32_t bpm = firstTempo(file);
        const double fileTicksPerBeat = perSecond * 60.0 / bpm;
        const int64_t timebase = std::max<int64_t>(24, timebaseFor(int64_t(fileTicksPerBeat + 0.5)));
        // song ticks = file ticks * timebase / fileTicksPerBeat, in whole numbers.
        rescale.num = timebase * 100 * int64_t(bpm);
        rescale.den = int64_t(perSecond * 100 + 0.5) * 60;
        rescale.timeCode = true;
        // the tempo the ticks were counted at
        setSongTiming(uint8_t(bpm), uint16_t(timebase), song.beatsPerMeasure);
        sinkMessage(sink, 'W',
                    "Note: the time-code division (%d frames of %d ticks a second) was converted to %d ticks a beat "
                    "at %u beats a minute",
                    fps, perFrame, int(timebase), bpm);
        return true;
    }
    if (division == 0) return false;
    const int64_t timebase = timebaseFor(division);
    if (timebase != division) {
        rescale.num = timebase;
        rescale.den = division;
        sinkMessage(sink, 'W', "Note: the division of %u ticks a beat was converted to %d ticks a beat",
                    unsigned(division), int(timebase));
    }
    setTimebase(uint16_t(timebase));
    return true;
}

}  // namespace

int importMidi(SongFileSink& sink, FileBytes& file) {
    uint8_t header[14];
    if (!file.read(header, sizeof header)) {
        clearForLoad();
        showInvalidData(sink, 0);
        return SONG_FAILED;
    }
    const uint16_t division = getBe16(header + 12);
    if (std::memcmp(header, "MThd", 4) != 0 || getBe32(header + 4) != 6) {
        sink.message('E', "Unsupported MIDI file");
        return SONG_FAILED;
    }
    if (!chooseTimebase(sink, file, division)) {
        sink.message('E', "Unsupported MIDI file");
        return SONG_FAILED;
    }
    int chunks = getBe16(header + 10);
    if (chunks > MAX_CHUNKS) {
        sinkMessage(sink, 'W', "Note: Only the first 17 tracks loaded; next %d ignored", chunks - MAX_CHUNKS);
        chunks = MAX_CHUNKS;
    }
    sink.busy(true);
    for (MeasureIndexRecorder& r : indexes) r.drop();
    tempoMap = TempoMap{};
    for (int k = 1; k <= chunks; ++k) {
        const int t = k <= 2 ? 0 : k - 2;
        tempoMap.collect = k == 1 && chunks >= 2;
        tempoMap.replacing = k == 2;
        uint8_t head[8];
        if (!file.read(head, sizeof head)) {
            clearForLoad();
            showInvalidData(sink, t);
            return SONG_FAILED;
        }
        if (std::memcmp(head, "MTrk", 4) != 0) {
            sinkMessage(sink, 'E', "Track Chunk not found for T%d", t + 1);
            emptyTrack(t);
            return SONG_FAILED;
        }
        const uint32_t len = getBe32(head + 4);
        if (len > static_cast<uint32_t>(std::min(smfTrackRoom, TRACK_SIZE_MAX))) {
            sinkMessage(sink, 'E', "Overrun on T%d; %u bytes required", t + 1, len);
            emptyTrack(t);
            return SONG_FAILED;
        }
        const uint8_t* chunk = file.take(len);
        if (chunk == nullptr) {
            clearForLoad();
            showInvalidData(sink, t);
            return SONG_FAILED;
        }
        const int32_t size = static_cast<int32_t>(len);
        const Outcome outcome = (size > 0 && chunk[0] == 0xF0) ? loadSysExDump(sink, t, chunk, size)
                                                              : convertChunk(sink, t, chunk, size);
        if (outcome == Outcome::InvalidData) {
            clearForLoad();
            return SONG_FAILED;
        }
        if (outcome == Outcome::Failed) {
            emptyTrack(t);
            return SONG_FAILED;
        }
        sink.trackLoaded(t);
    }
    if (tempoMap.tailKept && !appendTempoTail(sink)) {
        emptyTrack(0);
        return SONG_FAILED;
    }
    // The song starts at the tempo in force at tick 0: before a file's first change, 120.
    if (tempoMap.startTempo >= 0 || (tempoMap.any && !rescale.timeCode)) {
        setSongTempo(uint8_t(tempoMap.startTempo >= 0 ? tempoMap.startTempo : 120));
    }
    tempoMap = TempoMap{};
    // The indexes recorded go to the song's change that follows the load.
    offerTrackIndexes(indexes);
    return SONG_OK;
}

}  // namespace vrl

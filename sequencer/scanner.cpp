#include "sequencer/scanner.h"

#include "devlink/engine_sink.h"
#include "sequencer/scan_fast.h"

#include <cstdio>

#include "devlink/devlink.h"
#include "sequencer/engine_box.h"

namespace vrl {

ScannerState scanner;

namespace {

// One call of the scanner over one cursor, with the working state it belongs to: a shared entry
// of `scanner` or a TrackScan of its own (`own`).
struct Scan {
    int t;
    TrackCursor& cur;
    EventRecord& ev;
    int32_t& dataPosition;
    int32_t& lengthBytes;
    uint8_t& lastByte;
    TrackScan* own = nullptr;
    bool overrun = false;
    bool cut = false;  // input: a status byte came where a data byte was due
    bool begun = false;  // input: the message's first byte has been read
    void (*marks)(uint8_t message, int mode) = nullptr;  // input: takes the clock marks inside the message
    // File mode (track or SMF bytes): the bytes that may be read, [0, end) of span; null when none.
    bool fileMode = false;
    const uint8_t* span = nullptr;
    uint32_t end = 0;
};

Scan sharedScan(int t) {
    return Scan{t, cursor[t], current[t], scanner.dataPosition[t], scanner.lengthBytes[t], scanner.lastByte[t]};
}

bool resetSet(const Scan& s) { return s.own ? s.own->statusReset : statusResetSet(s.t); }
void setReset(Scan& s) {
    if (s.own)
        s.own->statusReset = true;
    else
        setStatusReset(s.t);
}
void clearReset(Scan& s) {
    if (s.own)
        s.own->statusReset = false;
    else
        clearStatusReset(s.t);
}
void wrote(Scan& s, uint8_t fields) {
    if (s.own) s.own->written |= fields;
}

// True when n more bytes at the cursor's index may be read.
bool available(const TrackCursor& c, int64_t n) {
    return c.buffer != nullptr && c.index >= 0 && c.index <= c.limit && n <= int64_t{c.limit} - c.index;
}

void markOverrun(Scan& s) {
    s.overrun = true;
    if (s.cur.index > s.cur.limit || s.cur.index < 0) s.cur.index = s.cur.limit;
}

// Moves the index n bytes on, or to the limit when the bytes are not there.
void skip(Scan& s, int64_t n) {
    if (!available(s.cur, n)) {
        markOverrun(s);
        s.cur.index = s.cur.limit;
        return;
    }
    s.cur.index += static_cast<int32_t>(n);
}

// The next byte of the input stream. A clock mark is a message of its own where one begins; inside
// a message it goes to the caller's handler at once, so that a message left unfinished holds up no beat.
[[gnu::noinline]] uint8_t readStreamByte(Scan& s) {
    if (!(s.cur.source & SOURCE_INPUT)) return s.lastByte;
    uint8_t b = readInputByte();
    while (b == 0xFD && s.begun) {
        if (s.marks) s.marks(0xFD, 1);
        b = readInputByte();
    }
    s.begun = true;
    s.lastByte = b;
    return b;
}

// The next byte from the cursor's source.
[[gnu::always_inline]] inline uint8_t readByte(Scan& s) {
    if (!s.fileMode) return readStreamByte(s);
    const auto i = static_cast<uint32_t>(s.cur.index);
    if (s.overrun || i >= s.end) [[unlikely]] {
        markOverrun(s);
        return 0;
    }
    const uint8_t b = s.span[i];
    s.cur.index = static_cast<int32_t>(i + 1);
    s.lastByte = b;
    return b;
}

// A data byte of a channel message. On the input stream a status byte in its place ends the
// message: it is given back to begin the next one.
[[gnu::always_inline]] inline uint8_t readData(Scan& s) {
    const uint8_t b = readByte(s);
    if (s.cur.source == SOURCE_INPUT && b >= 0x80) {
        unreadInputByte();
        s.cut = true;
        return 0;
    }
    return b;
}

[[gnu::always_inline]] inline uint32_t readVarLenFrom(Scan& s) {
    uint32_t value = 0;
    int32_t count = 0;
    uint8_t b = 0;
    do {
        b = readByte(s);
        if (s.overrun) break;
        value = (value << 7) | (b & 0x7Fu);
        ++count;
    } while (b & 0x80);
    s.lengthBytes = count;
    return value;
}

// The track a message names: the scratch cursor stands for the track an import fills.
int shownTrack(int t) {
    const int8_t filled = scanner.scratchTrack.load();
    return t == CURSOR_SCRATCH && filled >= 0 ? filled : t;
}

void report(Scan& s, char kind, const char* format, int track, int32_t index) {
    if (s.own) {
        s.own->reported = true;
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text, format, track, static_cast<int>(index));
    engineBox(kind, EngineWindow::Main, text);
}

// Fills the command fields from the command byte at p and the four parameters after it.
void decodeCommand(Scan& s, const uint8_t* p) {
    EventRecord& e = s.ev;
    e.flags |= EV_TRACK_COMMAND;
    switch (p[0]) {
        case CMD_XFER:
        case CMD_REST:
            e.status = p[0];
            e.argument = static_cast<uint16_t>(p[1] | (p[2] << 8));
            e.data1 = p[3];
            wrote(s, WROTE_ARGUMENT);
            break;
        case CMD_TRK_INIT:
            wrote(s, WROTE_ARGUMENT);
            e.status = p[0];
            e.argument = static_cast<uint16_t>(p[1] | (p[2] << 8));
            e.data1 = p[3];
            e.data2 = p[4];
            break;
        case CMD_ADJUST:
            wrote(s, WROTE_CHANNEL);
            e.status = p[0];
            e.channel = p[1];
            e.data1 = p[2];
            e.data2 = p[3];
            break;
        default:
            report(s, 'E', "T:%d - Invalid Track Order at I:%d", shownTrack(s.t) + 1, s.cur.index);
            break;
    }
}

// A meta event (c the meta type) or a System Exclusive event (c = 0xF0) after its first bytes.
int decodeMetaOrSysEx(Scan& s, uint8_t c, bool smf) {
    TrackCursor& cur = s.cur;
    EventRecord& e = s.ev;
    int result = SCAN_OK;
    e.data1 = e.kind = c;
    uint32_t length = smf ? readVarLenFrom(s) : readByte(s);
    if (s.overrun) return result;
    e.dataLength = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
    wrote(s, WROTE_DATA_LENGTH);

    if (e.kind == 0x7F && available(cur, 3) && cur.buffer[cur.index] == 0x00 &&
        cur.buffer[cur.index + 1] == 0x0A && cur.buffer[cur.index + 2] == 0x1B) {
        if (available(cur, 4) && cur.buffer[cur.index + 3] == 0xFF) {
            if (!available(cur, 9)) {
                markOverrun(s);
                cur.index = cur.limit;
                return result;
            }
            decodeCommand(s, cur.buffer + cur.index + 4);
        } else {
            report(s, 'E', "T%d - Invalid Vorlane/2 Meta event at I:%d", shownTrack(s.t) + 1, cur.index);
            result = SCAN_BAD_OWN_META;
        }
    }
    if (e.kind == 0xF0)
        result = SCAN_SYSEX;
    else
        e.flags |= EV_META;
    s.dataPosition = cur.index;
    skip(s, length);
    if (s.overrun) return result;
    if (length > META_DATA_MAX) {
        report(s, 'W', "T%d - Meta event at I:%d truncated to 250 bytes", shownTrack(s.t) + 1, cur.index);
        e.dataLength = META_DATA_MAX;
        e.length = LENGTH_TRUNCATED_META;
    } else {
        e.length = static_cast<uint8_t>(length + s.lengthBytes + 3);
    }
    setReset(s);
    return result;
}

// A channel message (or a system byte in status position) whose first body byte is c.
int decodeChannelMessage(Scan& s, uint8_t c) {
    EventRecord& e = s.ev;
    int result = SCAN_OK;
    const bool running = c < 0x80;
    wrote(s, running ? WROTE_CHANNEL : WROTE_CHANNEL | WROTE_LAST_STATUS);
    if (!running) {
        e.flags &= static_cast<uint8_t>(~EV_RUNNING_STATUS);
        e.status = e.lastStatus = c;
        e.kind = c & 0xF0;
        e.channel = c & 0x0F;
    } else {
        // A track command or meta event between may have used these fields: running status names them again.
        e.status = e.lastStatus;
        e.kind = e.lastStatus & 0xF0;
        e.channel = e.lastStatus & 0x0F;
        e.data1 = c;
        e.flags |= EV_RUNNING_STATUS;
    }
    switch (e.kind) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            e.flags |= EV_TWO_DATA;
            if (running) {
                e.data2 = readData(s);
                e.length = 3;
            } else {
                e.data1 = readData(s);
                if (!s.cut) e.data2 = readData(s);
                e.length = 4;
            }
            break;
        case 0xC0:
        case 0xD0:
            if (running) {
                e.length = 2;
            } else {
                e.data1 = readData(s);
                e.length = 3;
            }
            break;
        default:
            e.length = 0;
            result = SCAN_UNSUPPORTED;
            break;
    }
    if (resetSet(s)) {
        clearReset(s);
        e.flags &= static_cast<uint8_t>(~EV_RUNNING_STATUS);
    }
    return s.cut ? SCAN_BAD_DATA : result;
}

int decode(Scan& s) {
    TrackCursor& cur = s.cur;
    EventRecord& e = s.ev;
    const bool smf = cur.source == SOURCE_SMF;
    const bool input = cur.source == SOURCE_INPUT;
    uint8_t c = 0;

    if (smf) {
        e.delay = static_cast<int32_t>(readVarLenFrom(s));
        if (s.overrun) return SCAN_OK;
        c = readByte(s);
    } else {
        const uint8_t b = readByte(s);
        if (s.overrun) return SCAN_OK;
        if (b == 0xF0 && cur.source == SOURCE_TRACK) return SCAN_SYSEX;
        if (b == 0xFF && !input) {
            if (!available(cur, 5)) {
                skip(s, 5);
                return SCAN_OK;
            }
            decodeCommand(s, cur.buffer + cur.index);
            cur.index += 5;
            e.delay = 0;
            e.length = 6;
            return SCAN_OK;
        }
        if (b >= 0xF0) {
            e.data1 = b;
            e.flags |= EV_MARK;
            e.length = 1;
            e.delay = b == 0xF8 ? 240 : 0;
            return SCAN_OK;
        }
        e.delay = b;
        c = input ? b : readByte(s);
    }
    if (s.overrun) return SCAN_OK;

    if (c == 0xF8 || c == 0xF9 || c == 0xFC) {
        e.flags |= EV_MARK;
        e.length = 2;
        e.data1 = c;
        if (c == 0xFC) e.flags |= EV_END_OF_TRACK;
        return SCAN_OK;
    }
    if (c == 0xFF) {
        c = readByte(s);
        if (s.overrun) return SCAN_OK;
        return decodeMetaOrSysEx(s, c, smf);
    }
    if (c == 0xF0) return decodeMetaOrSysEx(s, c, smf);

    const int result = decodeChannelMessage(s, c);
    if (result != SCAN_OK || s.overrun) return result;
    if (e.flags & (EV_MARK | EV_TRACK_COMMAND | EV_META)) return SCAN_OK;
    if ((!smf && e.delay > 239) || e.kind < 0x80 || e.kind > 0xE0 || e.data1 > 0x7F ||
        ((e.flags & EV_TWO_DATA) && e.data2 > 0x7F))
        return SCAN_BAD_DATA;
    return SCAN_OK;
}

// Bounds the reads of a file-mode scan to the cursor's bytes.
void bound(Scan& s) {
    if (!(s.cur.source & (SOURCE_TRACK | SOURCE_SMF))) return;
    s.fileMode = true;
    if (s.cur.buffer != nullptr && s.cur.limit > 0) {
        s.span = s.cur.buffer;
        s.end = static_cast<uint32_t>(s.cur.limit);
    }
}

int scanWith(Scan& s) {
    if (scanfast::fastScanPossible(s.cur)) {
        scanfast::FastScan f;
        if (scanfast::fastScan(s.cur, s.ev, resetSet(s), f)) {
            s.lastByte = f.lastByte;
            s.lengthBytes = f.lengthBytes;
            wrote(s, f.written);
            if (f.clearReset) clearReset(s);
            return f.result;
        }
    }
    const int32_t start = s.cur.index;
    bound(s);
    s.lengthBytes = 1;
    s.ev.flags &= EV_EDITOR_1 | EV_EDITOR_2;
    const int result = decode(s);
    if (s.overrun) {
        report(s, 'E', "T%d - Track data ends without END OF TRACK at I:%d", shownTrack(s.t) + 1, start);
        return SCAN_END_OF_BUFFER;
    }
    return result;
}

}  // namespace

int scanNext(int t) {
    if (t < 0 || t >= CURSOR_COUNT) return SCAN_UNSUPPORTED;
    Scan s = sharedScan(t);
    return scanWith(s);
}

int scanInput(InputMessage& out, void (*marks)(uint8_t message, int mode)) {
    Scan s{CURSOR_INPUT, cursor[CURSOR_INPUT], out.event, scanner.dataPosition[CURSOR_INPUT],
           scanner.lengthBytes[CURSOR_INPUT], scanner.lastByte[CURSOR_INPUT]};
    s.cur.source = SOURCE_INPUT;
    s.marks = marks;
    return scanWith(s);
}

int scanQuiet(int t, TrackScan& own) {
    Scan s{t, own.cursor, own.event, own.dataPosition, own.lengthBytes, own.lastByte, &own};
    return scanWith(s);
}

uint32_t readVarLen(int t) {
    if (t < 0 || t >= CURSOR_COUNT) return 0;
    Scan s = sharedScan(t);
    bound(s);
    return readVarLenFrom(s);
}

int readVarLen(const uint8_t* bytes, int32_t size, int32_t& position, uint32_t& value, int32_t& count) {
    value = 0;
    count = 0;
    if (bytes == nullptr || position < 0 || size < 0) {
        position = size < 0 ? 0 : size;
        return SCAN_END_OF_BUFFER;
    }
    while (position < size) {
        const uint8_t b = bytes[position++];
        value = (value << 7) | (b & 0x7Fu);
        ++count;
        if (!(b & 0x80)) return SCAN_OK;
    }
    return SCAN_END_OF_BUFFER;
}

}  // namespace vrl

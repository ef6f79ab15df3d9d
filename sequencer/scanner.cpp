#include "sequencer/scanner.h"

#include <cstdio>

#include "devlink/devlink.h"
#include "sequencer/app_windows.h"
#include "sequencer/dispatcher.h"
#include "sequencer/input_thread.h"
#include "ui/window.h"

namespace vrl {

ScannerState scanner;

namespace {

// One call of the scanner over one cursor.
struct Scan {
    int t;
    TrackCursor& cur;
    EventRecord& ev;
    bool overrun = false;
};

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

// The next byte from the cursor's source; clock messages of the input stream are dispatched here.
uint8_t readByte(Scan& s) {
    TrackCursor& c = s.cur;
    uint8_t b = 0;
    if (c.source & (SOURCE_TRACK | SOURCE_SMF)) {
        if (s.overrun || !available(c, 1)) {
            markOverrun(s);
            return 0;
        }
        b = c.buffer[c.index++];
    } else if (c.source & SOURCE_INPUT) {
        b = readInputByte();
        while (b == 0xFD) {
            dispatchMessage(0xFD, 1);
            b = readInputByte();
        }
    } else {
        return scanner.lastByte[s.t];
    }
    scanner.lastByte[s.t] = b;
    return b;
}

uint32_t readVarLenFrom(Scan& s) {
    uint32_t value = 0;
    int32_t count = 0;
    uint8_t b = 0;
    do {
        b = readByte(s);
        if (s.overrun) break;
        value = (value << 7) | (b & 0x7Fu);
        ++count;
    } while (b & 0x80);
    scanner.lengthBytes[s.t] = count;
    return value;
}

// The track a message names: the scratch cursor stands for the track an import fills.
int shownTrack(int t) {
    const int8_t filled = scanner.scratchTrack.load();
    return t == CURSOR_SCRATCH && filled >= 0 ? filled : t;
}

void report(char kind, const char* format, int track, int32_t index) {
    char text[96];
    std::snprintf(text, sizeof text, format, track, static_cast<int>(index));
    engineBox(kind, appWindows.main, text);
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
            break;
        case CMD_TRK_INIT:
            e.status = p[0];
            e.argument = static_cast<uint16_t>(p[1] | (p[2] << 8));
            e.data1 = p[3];
            e.data2 = p[4];
            break;
        case CMD_ADJUST:
            e.status = p[0];
            e.channel = p[1];
            e.data1 = p[2];
            e.data2 = p[3];
            break;
        default:
            report('E', "T:%d - Invalid Track Order at I:%d", shownTrack(s.t) + 1, s.cur.index);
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
            report('E', "T%d - Invalid Vorlane/2 Meta event at I:%d", shownTrack(s.t) + 1, cur.index);
            result = SCAN_BAD_OWN_META;
        }
    }
    if (e.kind == 0xF0)
        result = SCAN_SYSEX;
    else
        e.flags |= EV_META;
    scanner.dataPosition[s.t] = cur.index;
    skip(s, length);
    if (s.overrun) return result;
    if (length > META_DATA_MAX) {
        report('W', "T%d - Meta event at I:%d truncated to 250 bytes", shownTrack(s.t) + 1, cur.index);
        e.dataLength = META_DATA_MAX;
        e.length = LENGTH_TRUNCATED_META;
    } else {
        e.length = static_cast<uint8_t>(length + scanner.lengthBytes[s.t] + 3);
    }
    setStatusReset(s.t);
    return result;
}

// A channel message (or a system byte in status position) whose first body byte is c.
int decodeChannelMessage(Scan& s, uint8_t c) {
    EventRecord& e = s.ev;
    int result = SCAN_OK;
    const bool running = c < 0x80;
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
                e.data2 = readByte(s);
                e.length = 3;
            } else {
                e.data1 = readByte(s);
                e.data2 = readByte(s);
                e.length = 4;
            }
            break;
        case 0xC0:
        case 0xD0:
            if (running) {
                e.length = 2;
            } else {
                e.data1 = readByte(s);
                e.length = 3;
            }
            break;
        default:
            e.length = 0;
            result = SCAN_UNSUPPORTED;
            break;
    }
    if (statusResetSet(s.t)) {
        clearStatusReset(s.t);
        e.flags &= static_cast<uint8_t>(~EV_RUNNING_STATUS);
    }
    return result;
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

}  // namespace

int scanNext(int t) {
    if (t < 0 || t >= CURSOR_COUNT) return SCAN_UNSUPPORTED;
    Scan s{t, cursor[t], current[t]};
    const int32_t start = s.cur.index;
    scanner.lengthBytes[t] = 1;
    s.ev.flags &= EV_EDITOR_1 | EV_EDITOR_2;
    const int result = decode(s);
    if (s.overrun) {
        report('E', "T%d - Track data ends without END OF TRACK at I:%d", shownTrack(t) + 1, start);
        return SCAN_END_OF_BUFFER;
    }
    return result;
}

uint32_t readVarLen(int t) {
    if (t < 0 || t >= CURSOR_COUNT) return 0;
    Scan s{t, cursor[t], current[t]};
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

// The scanner's decoding of the common events of track and file bytes, inline for the loops that
// decode whole tracks (loading, the measure index, positioning). The same results as scanNext and
// scanQuiet, which decode everything else (and show the messages).
#pragma once

#include <cstdint>
#include <cstring>

#include "sequencer/scan_codes.h"
#include "sequencer/track_store.h"

namespace vrl {

namespace scanfast {

// What a decoded event leaves for the scanner's working state.
struct FastScan {
    int result = SCAN_OK;
    bool clearReset = false;  // clear the status-reset bit
    uint8_t written = 0;  // WROTE_ bits
    uint8_t lastByte = 0;
    int32_t lengthBytes = 1;
};

// Track or file bytes with the index inside them.
inline bool fastScanPossible(const TrackCursor& c) {
    return c.buffer != nullptr && c.index >= 0 && c.index < c.limit &&
           (c.source == SOURCE_TRACK || c.source == SOURCE_SMF);
}

// A track command of the fast path; false for an unknown command (the full path reports it).
[[gnu::always_inline]] inline bool fastCommand(EventRecord& e, uint8_t& wroteBits, const uint8_t* p) {
    switch (p[0]) {
        case CMD_XFER:
        case CMD_REST:
        case CMD_TRK_INIT:
            e.status = p[0];
            e.argument = static_cast<uint16_t>(p[1] | (p[2] << 8));
            e.data1 = p[3];
            if (p[0] == CMD_TRK_INIT) e.data2 = p[4];
            wroteBits |= WROTE_ARGUMENT;
            break;
        case CMD_ADJUST:
            e.status = p[0];
            e.channel = p[1];
            e.data1 = p[2];
            e.data2 = p[3];
            wroteBits |= WROTE_CHANNEL;
            break;
        default:
            return false;
    }
    e.flags |= EV_TRACK_COMMAND;
    return true;
}

// The common events of track and file bytes (channel messages, marks, the short track commands),
// the cursor's index kept in a register. Returns false where the event needs the full path: it
// runs past the limit, is a meta event or System Exclusive, or a command the full path reports;
// the record may have changed then (fastScan puts it back).
template <bool SMF>
[[gnu::always_inline]] inline bool decodeFastInPlace(TrackCursor& cur, EventRecord& e, bool resetWasSet, FastScan& f) {
    const uint8_t* const p = cur.buffer;
    const uint32_t end = static_cast<uint32_t>(cur.limit);
    uint32_t i = static_cast<uint32_t>(cur.index);
    e.flags &= EV_EDITOR_1 | EV_EDITOR_2;
    int32_t lengthBytes = 1;
    uint8_t wroteBits = 0;
    uint8_t last = 0;
    int result = SCAN_OK;
    bool clearReset = false;
    int32_t delay = 0;
    uint8_t c = 0;

    if constexpr (SMF) {
        uint32_t v = 0;
        int32_t n = 0;
        do {
            if (i >= end) return false;
            last = p[i++];
            v = (v << 7) | (last & 0x7Fu);
            ++n;
        } while (last & 0x80);
        delay = static_cast<int32_t>(v);
        e.delay = delay;
        lengthBytes = n;
        if (i >= end) return false;
        c = last = p[i++];
    } else {
        const uint8_t b = last = p[i++];
        if (b >= 0xF0) {
            if (b == 0xF0) {
                result = SCAN_SYSEX;
            } else if (b == 0xFF) {
                if (end - i < 5 || !fastCommand(e, wroteBits, p + i)) return false;
                i += 5;
                e.delay = 0;
                e.length = 6;
            } else {
                e.data1 = b;
                e.flags |= EV_MARK;
                e.length = 1;
                e.delay = b == 0xF8 ? 240 : 0;
            }
            goto done;
        }
        delay = b;
        e.delay = delay;
        if (i >= end) return false;
        c = last = p[i++];
    }

    if (c >= 0xF0) {
        if (c == 0xF8 || c == 0xF9 || c == 0xFC) {
            e.flags |= EV_MARK;
            e.length = 2;
            e.data1 = c;
            if (c == 0xFC) e.flags |= EV_END_OF_TRACK;
            goto done;
        }
        // Meta events and System Exclusive (in a file also its 0xF7 form): the full path.
        if (c == 0xFF || c == 0xF0 || (SMF && c == 0xF7)) return false;
    }

    {
        // A channel message, or a system byte in status position; the fields kept in locals and
        // written once each (a byte store may alias any byte the compiler would have to reload).
        const bool running = c < 0x80;
        wroteBits |= running ? WROTE_CHANNEL : WROTE_CHANNEL | WROTE_LAST_STATUS;
        const uint8_t status = running ? e.lastStatus : c;
        const uint8_t kind = status & 0xF0;
        uint8_t flags = e.flags;
        uint8_t d1 = e.data1, d2 = 0;
        if (running) {
            d1 = c;
            flags |= EV_RUNNING_STATUS;
        } else {
            e.lastStatus = c;
        }
        const unsigned high = kind >> 4;
        if ((0x4F00u >> high) & 1u) {  // 0x80, 0x90, 0xA0, 0xB0, 0xE0: two data bytes
            flags |= EV_TWO_DATA;
            if (running) {
                if (i >= end) return false;
                d2 = last = p[i++];
                e.length = 3;
            } else {
                if (end - i < 2) return false;
                d1 = p[i];
                d2 = last = p[i + 1];
                i += 2;
                e.length = 4;
            }
            e.data2 = d2;
        } else if (high == 0xC || high == 0xD) {
            if (running) {
                e.length = 2;
            } else {
                if (i >= end) return false;
                d1 = last = p[i++];
                e.length = 3;
            }
        } else {
            e.length = 0;
            result = SCAN_UNSUPPORTED;
        }
        e.data1 = d1;
        e.status = status;
        e.kind = kind;
        e.channel = status & 0x0F;
        if (resetWasSet) {
            clearReset = true;
            flags &= static_cast<uint8_t>(~EV_RUNNING_STATUS);
        }
        e.flags = flags;
        if (result == SCAN_OK && ((!SMF && delay > 239) || kind < 0x80 || kind > 0xE0 || d1 > 0x7F ||
                                  ((flags & EV_TWO_DATA) && d2 > 0x7F)))
            result = SCAN_BAD_DATA;
    }

done:
    cur.index = static_cast<int32_t>(i);
    f.result = result;
    f.clearReset = clearReset;
    f.written = wroteBits;
    f.lastByte = last;
    f.lengthBytes = lengthBytes;
    return true;
}

// The record is decoded in place; when the full path must decode the event, it is put back first.
[[gnu::always_inline]] inline bool fastScan(TrackCursor& cur, EventRecord& e, bool resetWasSet, FastScan& f) {
    EventRecord before;
    std::memcpy(&before, &e, sizeof before);
    if (cur.source == SOURCE_TRACK ? decodeFastInPlace<false>(cur, e, resetWasSet, f)
                                   : decodeFastInPlace<true>(cur, e, resetWasSet, f))
        return true;
    std::memcpy(&e, &before, sizeof before);
    return false;
}

}  // namespace scanfast

}  // namespace vrl

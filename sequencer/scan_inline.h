// scanNext and scanQuiet with the common events decoded inline, for the loops that scan whole tracks.
#pragma once

#include "sequencer/scan_fast.h"
#include "sequencer/scanner.h"

namespace vrl {

// What scanNext (t) does, for the common events only: true with its result in rc, or false
// (nothing changed) when scanNext must decode the event.
[[gnu::always_inline]] inline bool scanCommonInline(int t, int& rc) {
    TrackCursor& c = cursor[t];
    scanfast::FastScan f;
    if (!scanfast::fastScanPossible(c) || !scanfast::fastScan(c, current[t], statusResetSet(t), f)) return false;
    scanner.lastByte[t] = f.lastByte;
    scanner.lengthBytes[t] = f.lengthBytes;
    if (f.clearReset) clearStatusReset(t);
    rc = f.result;
    return true;
}

// scanNext (t), with the common events decoded inline.
[[gnu::always_inline]] inline int scanNextInline(int t) {
    int rc = SCAN_OK;
    return scanCommonInline(t, rc) ? rc : scanNext(t);
}

// scanQuiet (t, s), with the common events decoded inline.
[[gnu::always_inline]] inline int scanQuietInline(int t, TrackScan& s) {
    scanfast::FastScan f;
    if (!scanfast::fastScanPossible(s.cursor) || !scanfast::fastScan(s.cursor, s.event, s.statusReset, f))
        return scanQuiet(t, s);
    s.lastByte = f.lastByte;
    s.lengthBytes = f.lengthBytes;
    s.written |= f.written;
    if (f.clearReset) s.statusReset = false;
    return f.result;
}

}  // namespace vrl

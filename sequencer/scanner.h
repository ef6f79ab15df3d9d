// The one decoder of track data: the next event of a cursor into its `current` record.
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/scan_codes.h"
#include "sequencer/track_store.h"

namespace vrl {

// Working state of the scanner. Each entry belongs to one cursor, so the play and input threads may
// scan at the same time; the status-reset mask is changed bit by bit.
struct ScannerState {
    // Bit t set: the next channel message of cursor t takes its status from lastStatus and sends it again.
    std::atomic<uint32_t> statusResetMask{0};
    int32_t dataPosition[CURSOR_COUNT] = {};  // where the data of the last meta or SysEx event begins
    int32_t lengthBytes[CURSOR_COUNT] = {};   // bytes of the last variable-length field read
    uint8_t lastByte[CURSOR_COUNT] = {};      // the byte read last
    std::atomic<int8_t> scratchTrack{-1};     // the track the scratch cursor fills (an import), for messages
};
extern ScannerState scanner;

inline void setStatusReset(int t) { scanner.statusResetMask.fetch_or(uint32_t{1} << t); }
inline void clearStatusReset(int t) { scanner.statusResetMask.fetch_and(~(uint32_t{1} << t)); }
inline bool statusResetSet(int t) { return (scanner.statusResetMask.load() >> t) & 1u; }

// Decodes the event at cursor[t].index into current[t] and moves the index past it; t is 0..17.
// Never reads a track buffer at or past cursor[t].limit. Its boxes go to the engine sink's main window.
[[nodiscard]] int scanNext(int t);

// A message of the MIDI input stream as scanInput hands it over: the decoded event (a mark, a
// channel message).
struct InputMessage {
    EventRecord event;
};
// Decodes the next message of the input stream (cursor CURSOR_INPUT; input thread): blocks until it
// has arrived. A clock mark where a message begins is handed over as that message; the marks the
// interface put between its bytes go to `marks` (message 0xFD, mode 1) as they arrive.
[[nodiscard]] int scanInput(InputMessage& out, void (*marks)(uint8_t message, int mode));

// A cursor, record and working state of their own: decodes a track apart from the 18 shared entries,
// e.g. on a thread that must not disturb the play thread's cursor.
struct TrackScan {
    TrackCursor cursor;
    EventRecord event;
    int32_t dataPosition = 0;
    int32_t lengthBytes = 0;
    uint8_t lastByte = 0;
    bool statusReset = false;
    uint8_t written = 0;    // WROTE_ bits: the fields of `event` some decoded event set
    bool reported = false;  // scanNext would have shown a message
};

// Decodes as scanNext does, into the TrackScan; shows no message (sets `reported` instead).
// t is the track the bytes belong to.
[[nodiscard]] int scanQuiet(int t, TrackScan& scan);

// Reads a variable-length quantity at cursor[t].index (track buffer in file mode); records its byte
// count in scanner.lengthBytes[t]. Past the limit it stops and leaves the index at the limit.
uint32_t readVarLen(int t);

// Reads a variable-length quantity from bytes[position..size): 7 bits per byte, most significant
// first, any number of bytes. Returns 0, or SCAN_END_OF_BUFFER when the bytes end before its last
// byte (position then equals size). count receives the bytes read.
[[nodiscard]] int readVarLen(const uint8_t* bytes, int32_t size, int32_t& position, uint32_t& value,
                             int32_t& count);

}  // namespace vrl

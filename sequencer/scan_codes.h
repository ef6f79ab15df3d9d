// The scanner's result codes and limits, for the scanner and its fast path.
#pragma once

#include <cstdint>

namespace vrl {

// scanNext results
constexpr int SCAN_OK = 0;
constexpr int SCAN_UNSUPPORTED = 8;     // unsupported system message, or running status without a status
constexpr int SCAN_BAD_OWN_META = 12;   // own meta event (7F 00 0A 1B) without the 0xFF marker
constexpr int SCAN_SYSEX = 16;          // System Exclusive in a track
constexpr int SCAN_BAD_DATA = 20;       // data byte above 0x7F, status outside 0x80..0xE0, timing byte above 239
constexpr int SCAN_END_OF_BUFFER = 24;  // the event runs past the cursor's limit (no END OF TRACK met)

// Largest meta or SysEx data length honoured; longer events are cut to it.
constexpr int META_DATA_MAX = 250;
constexpr uint8_t LENGTH_TRUNCATED_META = 254;

// Fields of an EventRecord that only some events set (TrackScan::written).
constexpr uint8_t WROTE_LAST_STATUS = 0x01;
constexpr uint8_t WROTE_CHANNEL = 0x02;
constexpr uint8_t WROTE_ARGUMENT = 0x04;
constexpr uint8_t WROTE_DATA_LENGTH = 0x08;

}  // namespace vrl

// The records that the insert dialogs put after the selected line of a Track Event Editor: pure
// functions of the dialog fields, so that every kind can be checked without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/track_store.h"

namespace vrl {

// What one insertion puts after the selected line: the records in list order (a header record
// before an event with its own status) and the bytes the events occupy in the track.
struct InsertRun {
    std::vector<EventRecord> records;
    int32_t bytes = 0;
    // The data of a meta event (its zero byte included); the editor keeps the copy.
    std::vector<uint8_t> metaData;
    // The inserted XFER corrects no distance: its own is computed for where it lands.
    bool skipTransferAdjust = false;
};

constexpr uint8_t TRACK_COMMAND_LENGTH = 13;  // FF 7F 09 00 0A 1B FF cmd p1 p2 p3 p4 after the timing byte

// Track Transfer. The XFER lands at track index `insertionIndex` (the selected line's index plus its
// length); its jump target is `target`, which must lie from transferLowestTarget to insertionIndex.
InsertRun transferRun(uint32_t insertionIndex, uint32_t target, uint8_t repeats);
// The lowest target a 16-bit distance reaches from an XFER at insertionIndex.
uint32_t transferLowestTarget(uint32_t insertionIndex);

// Measures of Rest: the NULL TIMEs and END MEASURE of one empty measure and, for more than one
// measure, the REST that repeats it (its jump target is the first inserted record).
InsertRun restRun(uint16_t timebase, uint8_t beatsPerMeasure, int measures);

// Program Change on channel 1 to 16: the header record and the event.
InsertRun programChangeRun(uint8_t program, int channel);

// Generic Event fields as the dialog holds them.
struct GenericFields {
    int32_t timing = 0;  // 0 to 240
    uint8_t status = 0x80;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t flags = EV_TWO_DATA;  // EV_RUNNING_STATUS, EV_TWO_DATA, EV_MARK | EV_RUNNING_STATUS
};

// genericRun results
constexpr int GENERIC_OK = 0;
constexpr int GENERIC_TIMING_240 = 1;   // "Timing of 240 permitted only for Overflow MPU Mark"
constexpr int GENERIC_DATA_BYTES = 2;   // the data bytes do not match the status (program change and
                                        // channel pressure take one, the others two)
constexpr int GENERIC_NO_STATUS = 3;    // running status with no channel event before the insertion point
constexpr int GENERIC_BAD_MARK = 4;     // a mark the track encoding does not carry after a timing byte

// Builds the generic event. `statusInForce` is the status of the last channel event before the
// insertion point (0: none); a running-status event takes it, so the track decodes as listed.
int genericRun(const GenericFields& f, uint8_t statusInForce, InsertRun& out);
// Data bytes that a channel status carries: 1 for program change and channel pressure, else 2.
int dataBytesOf(uint8_t status);

// Track Command selectors
constexpr uint8_t SELECT_MPU_COMMAND = 0x00;
constexpr uint8_t SELECT_TRANSPOSE = 0x40;
constexpr uint8_t SELECT_VELOCITY = 0x20;

// Track Command: an MPU command with its data byte, or a transpose or velocity adjustment (amount
// as a signed byte).
InsertRun trackCommandRun(uint8_t selector, uint8_t command, uint8_t commandData, int8_t amount);

constexpr int TEXT_META_CUE_POINT = 7;
constexpr int TEXT_META_PLAIN = 1;
constexpr size_t TRACK_TEXT_MAX = 249;  // the text and its zero byte stay within 250 data bytes

// Track Text: a meta event of type 1 or 7 carrying the text and its zero byte.
InsertRun trackTextRun(int metaType, const std::string& text);

// Track Initiate: start the tracks of the map (bit 0 = track 1) at index `start`.
InsertRun trackInitRun(uint16_t map, uint16_t start);

}  // namespace vrl

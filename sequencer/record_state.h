// A take's shared state and the notifications of a take and a SysEx reception.
#pragma once

#include <atomic>
#include <cstdint>

#include "devproto/mpu_commands.h"

namespace vrl {

// pendingStart holds the MPU command that starts or stops a take (MPU_RECORD_START and the like).

// Record state, not saved with the song. The held notes and the write position are guarded by the
// merge lock inside recording.cpp; the rest are single values read and written whole.
struct RecordState {
    std::atomic<uint16_t> recordTrack{0};     // 0 to 15
    std::atomic<uint16_t> recordLength{8};    // measures, 1 to 9999
    std::atomic<uint16_t> recordRepeats{0};   // 0 to 254; nonzero ends the take with an XFER
    std::atomic<uint8_t> lastRecordMode{0};   // 1 or 3 of the last armed take; 0 none
    std::atomic<uint8_t> pendingStart{0};     // MPU_RECORD_START ... MPU_OVERDUB_STOP
    std::atomic<uint8_t> countOff{0};         // beats of count-off still to come
    std::atomic<bool> trackFull{false};
    std::atomic<bool> lastTakeFull{false};    // the last take was cut short by "Track %d is full"
    std::atomic<uint32_t> lastEventTime{0};   // millisecond counter at the take's start
    std::atomic<bool> clickWithTake{true};    // the take start switches the metronome on
    std::atomic<int32_t> lastEventTick{0};    // tick of the last recorded event since the take's start
    std::atomic<uint16_t> overdubTrackBit{0}; // record track's bit, out of activeTracks for an overdub
    std::atomic<uint32_t> mergedEvents{0};    // events written by this take
    std::atomic<int32_t> sysexKept{0};        // bytes of the whole messages a reception has stored
    std::atomic<int32_t> takeWritten{0};      // bytes a take has written; they stay while it writes
    std::atomic<uint32_t> sysexProgress{0};   // counts every byte a reception stores
};
extern RecordState record;

// Notifications to the record standby dialog (EngineWindow::RecordStandby).
// UM_STANDBY_TEXT: mp1 = a `const char*` (static storage) for the Start Recording button (260).
// UM_STANDBY_DISMISS: the take has ended; the dialog closes without running stopTake again.
constexpr uint32_t UM_STANDBY_TEXT = 0x1020;
constexpr uint32_t UM_STANDBY_DISMISS = 0x1021;
// To the SysEx dialog (EngineWindow::Sysex): mp1 = SYSEX_* below, mp2 = byte count.
constexpr uint32_t UM_SYSEX_STATUS = 0x1022;
constexpr uintptr_t SYSEX_RECEIVING = 1;  // "...receiving"
constexpr uintptr_t SYSEX_RECEIVED = 2;   // "%u bytes of SysEx recv'd"

extern const char* const TEXT_COUNTING;  // "\xAF Counting \xAE"
extern const char* const TEXT_ROLLING;   // "\xAF Rolling \xAE"

}  // namespace vrl

// Recording and overdub: arming and starting a take, the merge of recorded events, the end of a
// take, and System Exclusive capture into a track.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/semaphore.h"
#include "sequencer/track_store.h"

namespace vrl {

// pendingStart values: the MPU commands that start or stop a take.
constexpr uint8_t MPU_RECORD_START = 0x22;
constexpr uint8_t MPU_OVERDUB_START = 0x2A;
constexpr uint8_t MPU_RECORD_STOP = 0x11;
constexpr uint8_t MPU_OVERDUB_STOP = 0x15;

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
// Record Setup's Done (263): the dialog's result after which the take is started.
constexpr uint16_t SETUP_DONE = 263;
// Standby dialog control ids.
constexpr uint16_t STANDBY_START = 260;
constexpr uint16_t STANDBY_STOP = 264;

extern const char* const TEXT_COUNTING;  // "\xAF Counting \xAE"
extern const char* const TEXT_ROLLING;   // "\xAF Rolling \xAE"

// The steps of a take, window thread. Record or Overdub arms it (armTake); Record Setup's Done
// gives its settings (setupTake) and startTake puts it in standby; Start Recording (startRecording)
// begins the count-off or rolls at once; the record length or Stop Recording (stopRecording) ends
// it. Cancel in Record Setup is stopRecording too.
enum class TakeState : uint8_t {
    Idle,
    Armed,        // armed or in standby: waiting for startRecording
    CountingOff,
    Rolling,
    Receiving,    // a SysEx reception into a track
};
TakeState takeState();

// What Record Setup sets: -1 keeps a value as it stands.
struct TakeSetup {
    int track = -1;         // 0 to 15
    int measures = 8;       // record length, 1 to 9999
    int repeats = 0;        // 0 to 254
    int32_t channels = -1;  // accepted input channels, bit n: channel n + 1 (sent to the interface)
    int countOffBars = -1;  // 0 to 8 bars of count-off (clicked while the metronome is on)
};

// The Record (mode 1) and Overdub (mode 3) buttons: false while busy or while a take is armed.
[[nodiscard]] bool armTake(uint8_t mode);
// Record Setup's Done; setTakeLength is its first part (the record length and the song's measures).
void setupTake(const TakeSetup& setup);
void setTakeLength(int measures);
// Undoes armTake when no setup follows.
void disarmTake();
// The Re-take button: arms and starts a take with the previous settings (false when there is none).
[[nodiscard]] bool retake();
// After setupTake (and for Re-take): prepares the take, which then waits in standby.
void startTake();
// The standby dialog's Start Recording button (260): starts the count-off or the take at once.
void startRecording();
// The standby dialog's Stop Recording button (264): stopTake, then idle.
void stopRecording();
// Clock handler, once per beat while a count-off runs: counts down; 0x8B at 1, beginRolling at 0.
void countOffBeat();
// Start of the recording proper: sends pendingStart (0x22 or 0x2A).
void beginRolling();
// Software part of 0x22 and 0x2A: the take's time base starts now.
void markTakeStart();
// The merge of the input slot's event (MIDI input thread; or the thread of a stop command for the
// end mark): 0, or 4 when the take has ended. Never allocates.
[[nodiscard]] int recordEvent();
// Software part of 0x10, 0x11 and 0x15: dispatches the end mark to the merge in the calling thread
// (dispatchMessage(0xFC, 2)) without writing the input slot, which the input thread owns.
void dispatchEndMark();
// End of the recording proper: note-offs for held notes, then the stop command.
void endTake();
// After recordEvent returned 4: used length, metronome off, displays, transport idle.
void recordEnded();
// Cancel in Record Setup, Stop Recording, track full, and the end of a SysEx capture.
void stopTake();
// The SysEx dialog's Recv (window thread): the reception into `track` (0 to 15) starts at its first
// byte; the track keeps its earlier bytes until a whole message has arrived.
void beginSysExReceive(int track);
// The SysEx dialog's semaphore (start-up creates it), opened once and kept; null while it does
// not exist. The input thread opens it before its first message.
EventSem* openSysExSem();
// Dispatcher, message 0xF0 from the input stream (MIDI input thread): stores or drops one message.
// Only whole messages are kept: the interface's marks between its bytes are dispatched, and a
// status byte that cuts it short is left in the input stream for the next message.
void captureSysEx(bool store);
// Clock handler while recording: true when the record length is reached (currentMeasure - 1).
[[nodiscard]] bool recordLengthReached();
// Dispatcher, timing overflow 0xF8 while recording: 240 ticks into the record track.
void recordTimingOverflow();
// Copies track t as it stands into `into` (at most capacity bytes) under the merge lock and returns the
// count: its used length, or, while a take or a SysEx capture writes it, the bytes written so far and
// an end mark. Window thread; the writer waits for the copy only.
int32_t copyTrackAsItStands(int t, uint8_t* into, int32_t capacity);
// clearSong's share: record length 8, repeats 0, track 0.
void clearRecordState();
// The millisecond counter the merge times events with (tests; null: timerCounter).
using RecordClock = uint32_t (*)();
void setRecordClock(RecordClock clock);

}  // namespace vrl

// Recording and overdub: arming and starting a take, the merge of recorded events, the end of a
// take, and System Exclusive capture into a track.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/semaphore.h"
#include "sequencer/playback.h"
#include "sequencer/record_state.h"
#include "sequencer/track_store.h"

namespace vrl {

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
// Start of the recording proper: sends pendingStart (MPU_RECORD_START or MPU_OVERDUB_START).
void beginRolling();
// Software part of 0x22 and 0x2A: the take's time base starts now.
void markTakeStart();
// The merge of one recorded event (MIDI input thread; or the thread of a stop command for the end
// mark): 0, or 4 when the take has ended. Never allocates.
[[nodiscard]] int recordEvent(const EventRecord& event);
// Software part of 0x10, 0x11 and 0x15: hands the end mark to the merge in the calling thread.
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
// Only whole messages are kept: the interface's marks between its bytes go to `marks` as they come,
// and a status byte that cuts it short is left in the input stream for the next message.
void captureSysEx(bool store, MarkHandler marks);
// Clock handler while recording: true when the record length is reached (currentMeasure - 1).
[[nodiscard]] bool recordLengthReached();
// Dispatcher, timing overflow 0xF8 while recording: 240 ticks into the record track.
void recordTimingOverflow();
// Copies track t as it stands into `into` (at most capacity bytes) and returns the count: its used
// length, or, while a take writes it, the bytes written so far (a SysEx reception: its whole
// messages) and an end mark; a cancelled take's track as it was. Window thread; takes no lock.
int32_t copyTrackAsItStands(int t, uint8_t* into, int32_t capacity);
// clearSong's share: record length 8, repeats 0, track 0.
void clearRecordState();
// The millisecond counter the merge times events with (tests; null: timerCounter).
using RecordClock = uint32_t (*)();
void setRecordClock(RecordClock clock);

}  // namespace vrl

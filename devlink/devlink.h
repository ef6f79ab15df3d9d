// The program's side of the driver protocol: MIDI bytes out, MPU commands, waits, the MIDI input
// stream and the data trace. What the commands mean to the song is the sequencer's.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devlink/engine_sink.h"
#include "devlink/link_connection.h"
#include "devlink/link_state.h"


namespace vrl {

// sendByte modes
constexpr int SEND_QUEUE = 0;        // append to the send buffer
constexpr int SEND_QUEUE_FLUSH = 3;  // append, then send the buffer
constexpr int SEND_FLUSH = 4;        // send the buffer; the byte is ignored

// Queues a byte and/or sends the buffer. A thread holds the send mutex from the first byte of a
// message to the flush that ends it, so messages of different threads never mix.
void sendByte(uint8_t byte, int mode);
// Send batches (the play thread's messages of one instant): between beginSendBatch and
// endSendBatch, the end of a message (mode 3) and a flush alone (mode 4) leave the calling thread's
// bytes queued, and the send mutex held, until the next flush point: flushSendBatch, a wait, a
// command of that thread, or endSendBatch. The bytes go out in one request, in their order.
void beginSendBatch();
// Sends what the calling thread's batch holds and releases the send mutex; the batch stays open.
void flushSendBatch();
void endSendBatch();
// In a batch: the bytes queued from now on go out at deadlineNs (CLOCK_MONOTONIC) when the driver
// has timed output (devlink.timedOutput): a flush hands them over ahead and returns once they went
// out, or were dropped by a stop, notes off or reset (takeSendDropped then answers true once).
// Without timed output they go out at the flush, as before. Handed over ahead, an instant holds up
// to MAX_TIMED_SEND bytes in one request, and with devlink.timedSteps the thread's commands that a
// step may carry (the clear, the tempo, the mode switches: stepCommand) are no flush point: they
// travel in the same request, carried out by the driver at the deadline between the bytes queued
// before and after them.
void setSendDeadline(int64_t deadlineNs);
[[nodiscard]] bool takeSendDropped();
// In a batch: sends the queued bytes first when `bytes` more would not fit the buffer, so that the
// next message is not split between two requests.
void sendRoom(uint32_t bytes);
// Sends one System Exclusive message (or any raw bytes) with the driver's send-raw request, in as
// many requests as it needs (each carries at most MAX_SEND_REQUEST bytes), holding the send mutex
// throughout so that no other thread's bytes come between its pieces. 0, or the first failed
// request's answer (the remaining pieces are not sent).
[[nodiscard]] uint32_t sendSysEx(const uint8_t* bytes, uint32_t count);
constexpr uint32_t MAX_SEND_REQUEST = 32767;  // a count every driver of the protocol takes (some read it signed)

// 0 when the driver carried the command out; otherwise its answer (0xFFF1 to 0xFFFC). 0 when simulated.
// timebase and meter (beats per measure) travel with command 0xE0 only.
uint32_t sendCommand(uint8_t command, uint8_t data, uint16_t timebase = 0, uint8_t meter = 0);
// Blocks the calling thread for n milliseconds.
void waitMilliseconds(uint32_t n);
// Blocks until monotonicNanoseconds() reaches deadlineNs: whole milliseconds through
// waitMilliseconds up to WAIT_MARGIN_NS before the deadline, the rest on the calling thread's own
// timer, so that a late wake-up from the driver does not make the event late. Returns early
// (false) once *cancel is set; a wait is never longer than 100 ms between two looks at it.
bool waitUntilNanoseconds(int64_t deadlineNs, const std::atomic<bool>* cancel);
constexpr int64_t WAIT_MARGIN_NS = 2000000;
// Next byte of the MIDI input stream; blocks until one is there (MIDI input thread). 0xFE once
// devlink.closing is set.
uint8_t readInputByte();
// Sends a note off for every note that the program's sends left on (many instruments ignore
// all-notes-off); pedals are releaseSustain's, unless `pedals` (a lost driver's notes): then each
// channel's sustain off follows its notes off. True when it sent any (the running status changed).
// Never allocates; callable from any thread.
[[nodiscard]] bool releaseSoundingNotes(bool pedals = false);
// Gives back the byte readInputByte returned last, so that the next call returns it again: a
// status byte that ends a message early begins the next one (MIDI input thread).
void unreadInputByte();
// Losses passed in the input stream: it grows when readInputByte goes past the place where the
// driver's buffer overflowed, so a message read across a change was cut (MIDI input thread).
uint32_t inputGaps();
// Empties the input buffer (before the input thread starts).
void resetInputStream();
// Wakes a readInputByte blocked on the driver; it returns 0xFE when devlink.closing is set.
void interruptInputRead();
// The reading thread has ended: interruptInputRead has nothing left to wake.
void endInputStream();
// Appends a line to the data trace when it is open.
void traceLine(const char* text);


// After the driver went away: opens the device again on the socket of the last open, then runs the
// reset and UART handshake and says so once in the trace. True when the link works again (or was
// never lost). Window thread.
bool reopenDeviceLink();

extern const char* const LINK_LOST_TEXT;
extern const char* const LINK_LOST_RECORDING_TEXT;
extern const char* const LINK_LOST_IDLE_TEXT;
extern const char* const LINK_REOPENED_TEXT;

// What the link needs from the program above it, registered once before the link is used.
// softCommand carries out a command that no interface does (simulated, not opened, or answered
// 0xFFF3/0xFFF5). The link's boxes and notifications go to the engine sink's main window.
using SoftCommandHook = void (*)(uint8_t command);
void setDeviceLinkHooks(SoftCommandHook softCommand);

// A message box (kind as messageBox's) shown on the link's box thread, so that the calling thread
// (the input thread) goes on at once and allocates nothing. The boxes asked for while one is open
// follow it in order (a few wait; a text already waiting or open is not shown twice). Copies the text.
// With every place taken the newest is dropped, unless it is `lasting` (a take's end): that one
// takes the place of the newest waiting box that is not.
void showBoxAside(char kind, EngineWindow owner, const char* text, bool lasting = false);
// Waits (at most two seconds) until the box shown aside is answered. Window thread, at close.
void waitForBoxAside();

// Observer of every buffer the link sends (or, simulated, would send); called in the sending thread
// under the send mutex. Tests record the bytes with it.
using SendObserver = void (*)(const uint8_t* bytes, uint32_t count, void* context);
void setSendObserver(SendObserver observer, void* context);

// The error box shown once when the driver reports that incoming MIDI data were lost.
extern const char* const INPUT_LOST_TEXT;

// Trace lines wait in a bounded list until the window thread (or vrltool) takes them.
constexpr int TRACE_LINES = 512;
constexpr int TRACE_LINE_SIZE = 96;
extern const char* const TRACE_FULL_TEXT;
// Hands every waiting line to fn in order and empties the list; returns the number of lines.
int takeTraceLines(void (*fn)(const char* line, void* context), void* context);
// The trace dialog's Clear: empties the list and clears the trace-full flag.
void clearTrace();

}  // namespace vrl

// The VORLANE driver: state, request packets and the strategy routine.
// "Interrupts disabled" is Driver::irqLock, shared with the interrupt handler and the timer callbacks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "devproto/protocol.h"
#include "devproto/sounding_notes.h"
#include "driver/port_backend.h"
#include "driver/services.h"

namespace vrl {

struct Driver;

// A connection's outgoing MIDI stream (functions 2, 0x27 and 0x28); guarded by Driver::sendLock.
struct StreamState {
    uint32_t generation = 0;              // Driver::streamGeneration it belongs to; older is void
    uint8_t runningStatus = 0;            // status in force, 0 before the first
    uint8_t runningType = 0;
    bool runningFlag = false;
    uint8_t dataOwed = 0;                 // data bytes still due to the message being sent
};

// The caller of a request: one per connection, so each has its own wait slot.
struct Requester {
    int32_t process = 0;                  // process id; 0 when unknown
    std::atomic<bool> interrupted{false}; // set when its connection went away or the driver stops
    StreamState stream;
    // Guarded by Driver::irqLock:
    bool waitPending = false;             // this requester's slot for function 0x24
    Requester* nextWait = nullptr;
    Requester* prevWait = nullptr;
    std::condition_variable wake;
};

struct RequestPacket {
    uint8_t command = 0;
    uint16_t status = 0;                  // set by the driver
    Requester* requester = nullptr;
    const char* arguments = nullptr;      // init: the DEVICE= text after "DEVICE="
    uint8_t* transfer = nullptr;          // read: room for `count` bytes; IOCtl: room for MAX_ANSWER answer bytes
    uint16_t count = 0;                   // read: in wanted, out delivered; IOCtl: answer bytes
    uint8_t category = 0;                 // IOCtl
    uint8_t function = 0;
    const uint8_t* parameter = nullptr;
    uint8_t parameterLength = 0;          // accessible parameter bytes
    const uint8_t* data = nullptr;
    uint16_t dataLength = 0;              // accessible data bytes
};

// The clock of waits and timed output; a fake one lets a test or fuzzer run ahead of real time.
struct DriverClock {
    virtual ~DriverClock() = default;
    virtual int64_t now() = 0;  // nanoseconds of CLOCK_MONOTONIC
    // Waits on cv (lk held) for a notification or deadlineNs; false once the deadline has passed.
    virtual bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, int64_t deadlineNs) = 0;
};
// CLOCK_MONOTONIC itself.
DriverClock& monotonicClock();

// Mode flags
constexpr uint8_t MODE_INPUT = 0x01;
constexpr uint8_t MODE_CLOCK_TO_HOST = 0x04;
constexpr uint8_t MODE_THRU = 0x08;
constexpr uint8_t MODE_SYSEX = 0x10;
constexpr uint8_t MODE_REALTIME = 0x20;
constexpr uint8_t MODE_OVERFLOW = 0x40;
constexpr uint8_t MODE_UART = 0x80;

constexpr uint16_t INPUT_CAPACITY = 250;
constexpr uint32_t OUTPUT_POLL_LIMIT = 500000;  // polls of the status port before giving up
constexpr uint32_t ACK_TIMEOUT_MS = 3000;

struct Driver {
    PortBackend* ports = nullptr;
    DriverServices* services = nullptr;
    DriverClock* clock = &monotonicClock();

    // Set by init and init complete.
    uint8_t irq = 5;
    uint16_t base = 0x330;
    bool initFailed = false;
    std::atomic<bool> timerAttached{false};
    uint32_t ackTimeoutMs = ACK_TIMEOUT_MS;  // how long a command waits for its acknowledgement

    std::mutex irqLock;
    std::condition_variable inputArrived;
    std::condition_variable ackArrived;

    // Guarded by irqLock.
    bool open = false;
    int32_t owner = 0;
    uint8_t lastCommand = 0;
    uint8_t runState = 0;
    uint8_t mode = 0;
    bool externalClock = false;
    uint16_t tempo = 100;
    uint16_t msPerBeat = 600;
    uint16_t msPerClock = 25;
    bool ackWaiting = false;
    bool acknowledged = false;
    uint32_t readerRelease = 0;           // bumped to release blocked readers (clear, close)
    Requester* waits = nullptr;           // pending waits, one per requester
    uint8_t input[INPUT_CAPACITY + 1] = {};  // the spare slot takes the second byte of a pair
    uint16_t inputCount = 0;
    uint16_t fragmentStart = 0;           // where the unfinished SysEx message begins (MODE_SYSEX)
    uint8_t clockCounter = 0;
    uint8_t externalCounter = 0;

    std::atomic<bool> rawNext{false};

    // Serialises function 1, open and close (handshakes, timer registrations).
    std::mutex commandLock;
    bool clockRegistered = false;         // guarded by commandLock

    // Serialises the writers of functions 2 and 3; the stream state below belongs to it.
    std::mutex sendLock;
    uint32_t streamGeneration = 0;        // bumped when every connection's running status ends
    uint8_t wireStatus = 0;               // the status last sent at MIDI OUT, 0 when unknown
    SoundingNotes sounding;               // what functions 2 and 3 left on at MIDI OUT
    uint32_t dropGeneration = 0;          // bumped when timed bytes not yet due are dropped
    std::condition_variable timedWake;    // with sendLock: a drop, or the end of a requester
    uint32_t timedWaiting = 0;            // timed requests waiting for their deadline (at most one)
};

void driverSetup(Driver& driver, PortBackend& ports, DriverServices& services);
// The strategy routine: carries out one request and sets its status. Runs on the caller's thread.
void strategy(Driver& driver, RequestPacket& request);
// Ends any blocking of this requester (its read answers 0x8111, its wait ends done).
void interruptRequester(Driver& driver, Requester& requester);
// True when the device is open and `process` opened it.
bool isOwner(Driver& driver, int32_t process);

}  // namespace vrl

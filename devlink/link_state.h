// The device link's shared state and the answers of a link without a driver, for the link's files
// and its users.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrl {

// Answer of a request when the calling thread has no working connection to the driver.
constexpr uint32_t LINK_NOT_CONNECTED = 0xFFFF;

// Sent to the engine sink's main window, once, when a request finds the
// driver gone; that window stops play, shows the text for what was stopped (play, a take, or
// nothing) and returns the transport to rest.
constexpr uint32_t UM_LINK_LOST = 0x1030;

// Trace flags
constexpr uint8_t TRACE_COMMANDS = 0x01;
constexpr uint8_t TRACE_OUTGOING = 0x02;
constexpr uint8_t TRACE_INCOMING = 0x04;
constexpr uint8_t TRACE_CLOCK = 0x08;
constexpr uint8_t TRACE_READS = 0x20;

// delaySource values
constexpr uint8_t DELAY_DRIVER = 0;
constexpr uint8_t DELAY_DRIVER_EXPLICIT = 1;  // option /I
constexpr uint8_t DELAY_TIMER = 2;            // option /L

struct DeviceLinkState {
    std::atomic<bool> simulated{false};
    std::atomic<uint8_t> lastCommand{0};
    std::atomic<uint8_t> traceFlags{0};
    std::atomic<uint8_t> delaySource{DELAY_DRIVER};
    std::atomic<bool> traceOpen{false};   // the trace dialog (or vrltool --trace) takes lines
    std::atomic<bool> traceFull{false};
    std::atomic<uint32_t> highWater{0};   // largest number of bytes one read returned
    std::atomic<uint32_t> inputOverflows{0};
    std::atomic<bool> lost{false};        // the driver went away; requests fail quietly until reopened
    // The program is closing: input reads end and a refused UART mode is not recorded in the settings.
    std::atomic<bool> closing{false};
    // The driver answered the timed output request at open; timedOutputAllowed off keeps every send
    // on the plain path (tests and benches compare the two).
    std::atomic<bool> timedOutput{false};
    std::atomic<bool> timedOutputAllowed{true};
    // The driver also takes commands between the timed bytes (function 0x28): the clear and the
    // tempo of a meta event travel inside the instant's one request.
    std::atomic<bool> timedSteps{false};
    // How long before its deadline the driver wants a timed request (its MIDI wire's latency).
    std::atomic<int64_t> outputLeadNs{0};
    // The process that had the device open when an open was refused as busy; 0 when not known.
    std::atomic<int32_t> busyOwner{0};
    std::atomic<uint32_t> droppedSends{0};  // timed sends the driver dropped (trace and tests)
};
extern DeviceLinkState devlink;

}  // namespace vrl

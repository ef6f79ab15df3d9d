// The device link: send buffer, MPU commands and their answers, waits.
#include "devlink/devlink.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "devlink/link_connection.h"
#include "devlink/link_hooks.h"
#include "devproto/client.h"
#include "devproto/mpu_commands.h"
#include "devproto/sounding_notes.h"
#include "devproto/timed_steps.h"
#include "platform/timer.h"
#include "settings/settings.h"

namespace vrl {

DeviceLinkState devlink;

const char* const LINK_LOST_TEXT =
    "The MIDI interface was lost: the vorlane driver has ended. Play stopped. The interface is opened "
    "again as soon as the driver runs.";
const char* const LINK_LOST_RECORDING_TEXT =
    "The MIDI interface was lost: the vorlane driver has ended. Recording stopped. The interface is opened "
    "again as soon as the driver runs.";
const char* const LINK_LOST_IDLE_TEXT =
    "The MIDI interface was lost: the vorlane driver has ended. The interface is opened again as soon as the "
    "driver runs.";
const char* const LINK_REOPENED_TEXT = "Interface reopened: reset and UART mode";

namespace {

constexpr uint32_t SEND_BUFFER_SIZE = 100;
// A batch handed over ahead holds up to a timed request's bytes, so that a dense instant still goes
// in one request: a second one would come a round trip after the deadline.
constexpr uint32_t TIMED_BUFFER_SIZE = MAX_TIMED_SEND;
constexpr uint32_t IN_BAND_COMMANDS = 8;  // commands one timed request carries between its bytes

// A command queued in a timed batch: carried out by the driver before the byte at `at`.
struct InBandCommand {
    uint32_t at;
    uint8_t command;
    uint8_t data;
};

// The send buffer, guarded by the mutex \SEM32\MPUPUTD.SEM.
struct SendBuffer {
    std::mutex mutex;
    uint8_t bytes[TIMED_BUFFER_SIZE] = {};
    uint32_t count = 0;
    InBandCommand inBand[IN_BAND_COMMANDS] = {};
    uint32_t inBandCount = 0;
    SendObserver observer = nullptr;
    void* observerContext = nullptr;
    SoundingNotes sounding;  // what the program's sends left on
};
SendBuffer sendBuffer;
thread_local bool holdsSendMutex = false;
thread_local bool sendBatch = false;  // the calling thread collects messages until a flush point
thread_local int64_t batchDeadline = 0;  // when the batch's bytes are due; 0: at once
thread_local bool batchDropped = false;

constinit std::atomic<SoftCommandHook> softCommandHook{nullptr};

void traceText(uint8_t marker, const char* text) {
    char line[TRACE_LINE_SIZE];
    std::snprintf(line, sizeof line, "%c%s", marker, text);
    traceLine(line);
}

// True when the calling thread's batch goes to the driver ahead of its deadline.
bool timedBatch() { return sendBatch && batchDeadline != 0 && devlink.timedOutput && devlink.timedOutputAllowed; }

// Bytes the calling thread may queue before the buffer is sent.
uint32_t bufferLimit() { return timedBatch() ? TIMED_BUFFER_SIZE : SEND_BUFFER_SIZE; }

// The buffer's bytes with the commands queued between them, as steps of function 0x28.
DeviceResult sendSteps(int32_t fd, int64_t deadlineNs) {
    uint8_t steps[TIMED_BUFFER_SIZE + IN_BAND_COMMANDS * (STEP_MIDI_HEAD + STEP_COMMAND_SIZE) + STEP_MIDI_HEAD];
    StepWriter writer(steps, sizeof steps);
    uint32_t from = 0;
    for (uint32_t i = 0; i < sendBuffer.inBandCount; ++i) {
        const InBandCommand& c = sendBuffer.inBand[i];
        writer.midi(sendBuffer.bytes + from, uint16_t(c.at - from));
        writer.command(c.command, c.data);
        from = c.at;
    }
    writer.midi(sendBuffer.bytes + from, uint16_t(sendBuffer.count - from));
    return deviceSendStepsAt(fd, deadlineNs, steps, uint16_t(writer.size()));
}

// Sends the buffer's bytes (and the commands queued between them); the caller holds the send mutex.
void flushLocked() {
    uint32_t count = sendBuffer.count;
    if (count == 0 && sendBuffer.inBandCount == 0) return;
    uint32_t answer = 0;
    bool dropped = false;
    if (!devlink.simulated && deviceLinkOpen()) {
        LinkConnection& c = threadConnection();
        const bool timed = timedBatch();
        if (c.fd < 0) {
            noteLinkLost();
            answer = LINK_NOT_CONNECTED;
        } else if (sendBuffer.inBandCount > 0) {
            answer = requestAnswer(sendSteps(c.fd, batchDeadline), false);
            dropped = answer == programAnswer(ST_DROPPED, false);
        } else if (timed) {
            answer = requestAnswer(deviceSendAt(c.fd, batchDeadline, sendBuffer.bytes, uint16_t(count)), false);
            dropped = answer == programAnswer(ST_DROPPED, false);
        } else {
            answer = requestAnswer(deviceSend(c.fd, FN_SEND_MIDI, sendBuffer.bytes, uint16_t(count)), false);
        }
        // A lost driver was reported once; its failed sends are not.
        if (answer != 0 && answer != LINK_NOT_CONNECTED && !dropped)
            linkBoxf("SEND_DATA Error  RC: $%X", answer);
    }
    if (dropped) {
        batchDropped = true;
        devlink.droppedSends.fetch_add(1);
    } else if (count > 0) {
        if (sendBuffer.observer) sendBuffer.observer(sendBuffer.bytes, count, sendBuffer.observerContext);
        // Bytes that reached no driver change nothing at MIDI OUT.
        if (answer != LINK_NOT_CONNECTED)
            for (uint32_t i = 0; i < count; ++i) noteSent(sendBuffer.sounding, sendBuffer.bytes[i]);
    }
    if (devlink.traceFlags & TRACE_OUTGOING) {
        char text[64];
        std::snprintf(text, sizeof text, "Write %u bytes; rc:%X", count, answer);
        traceLine(text);
    }
    sendBuffer.count = 0;
    sendBuffer.inBandCount = 0;
}

// True when a command of the calling thread may travel inside its batch's timed request.
bool inBandHere(uint8_t command) {
    return timedBatch() && stepCommand(command) && devlink.timedSteps && !devlink.simulated && !devlink.lost &&
           deviceLinkOpen();
}

// Queues the command between the bytes of the batch; the driver answers such commands 0xFFF3.
uint32_t queueInBand(uint8_t command, uint8_t data) {
    if (!holdsSendMutex) {
        sendBuffer.mutex.lock();
        holdsSendMutex = true;
    }
    if (sendBuffer.inBandCount == IN_BAND_COMMANDS) flushLocked();
    sendBuffer.inBand[sendBuffer.inBandCount++] = InBandCommand{sendBuffer.count, command, data};
    linkSoftCommand(command);
    return programAnswer(ST_LEFT_TO_PROGRAM, false);
}

// Releases the send mutex after sending what the calling thread queued.
void flushAndRelease() {
    flushLocked();
    holdsSendMutex = false;
    sendBuffer.mutex.unlock();
}

}  // namespace

void setDeviceLinkHooks(SoftCommandHook softCommand) { softCommandHook = softCommand; }

void linkSoftCommand(uint8_t command) {
    if (SoftCommandHook hook = softCommandHook.load()) hook(command);
}

void linkBoxf(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    (void)engineSink().box('E', EngineWindow::Main, text);
}

bool reopenDeviceLink() {
    if (!devlink.lost.load()) return true;
    if (openDeviceLink(linkSocketPath()) != 0) return false;
    // The fresh driver starts outside UART mode: its reset is acknowledged, then UART mode again.
    devlink.lost = false;
    (void)sendCommand(MPU_RESET, 0);
    if (sendCommand(MPU_UART_MODE, 0) != 0) {
        devlink.lost = true;
        return false;
    }
    traceLine(LINK_REOPENED_TEXT);
    // What the lost driver left sounding ends at the new one: notes off, then the pedals.
    (void)releaseSoundingNotes(true);
    return true;
}

void setSendObserver(SendObserver observer, void* context) {
    std::lock_guard<std::mutex> lock(sendBuffer.mutex);
    sendBuffer.observer = observer;
    sendBuffer.observerContext = context;
}

void sendByte(uint8_t byte, int mode) {
    // Inside a batch the end of a message keeps it queued; a flush alone has nothing to start.
    if (sendBatch && mode == SEND_FLUSH) return;
    if (!holdsSendMutex) {
        sendBuffer.mutex.lock();
        holdsSendMutex = true;
    }
    if (mode != SEND_FLUSH) {
        // A message longer than the buffer is sent in pieces rather than written past its end.
        if (sendBuffer.count >= bufferLimit()) flushLocked();
        if (devlink.traceFlags & TRACE_OUTGOING) {
            char text[48];
            std::snprintf(text, sizeof text, "Put:%3d Ndx:%u", byte, sendBuffer.count);
            traceText(0x05, text);
        }
        sendBuffer.bytes[sendBuffer.count++] = byte;
        if (mode != SEND_QUEUE_FLUSH || sendBatch) return;
    }
    flushAndRelease();
}

bool releaseSoundingNotes(bool pedals) {
    flushSendBatch();
    const bool held = holdsSendMutex;
    if (!held) sendBuffer.mutex.lock();
    bool sent = false;
    if (anySounding(sendBuffer.sounding)) {
        const SoundingNotes sounding = sendBuffer.sounding;
        endSounding(sounding, pedals, [&sent](uint8_t b) {
            if (sendBuffer.count >= bufferLimit()) flushLocked();
            sendBuffer.bytes[sendBuffer.count++] = b;
            sent = true;
            return true;
        });
        flushLocked();
    }
    if (!held) sendBuffer.mutex.unlock();
    return sent;
}

void beginSendBatch() {
    sendBatch = true;
    batchDeadline = 0;
    batchDropped = false;
}

void setSendDeadline(int64_t deadlineNs) { batchDeadline = deadlineNs; }

bool takeSendDropped() {
    const bool dropped = batchDropped;
    batchDropped = false;
    return dropped;
}

void flushSendBatch() {
    if (holdsSendMutex && sendBatch) flushAndRelease();
}

void endSendBatch() {
    flushSendBatch();
    sendBatch = false;
    batchDeadline = 0;
}

void sendRoom(uint32_t bytes) {
    if (holdsSendMutex && sendBatch && sendBuffer.count + bytes > bufferLimit()) flushLocked();
}

uint32_t sendSysEx(const uint8_t* bytes, uint32_t count) {
    flushSendBatch();
    const bool held = holdsSendMutex;
    if (!held) sendBuffer.mutex.lock();
    flushLocked();
    uint32_t answer = 0;
    for (uint32_t done = 0; done < count && answer == 0;) {
        const uint32_t n = count - done < MAX_SEND_REQUEST ? count - done : MAX_SEND_REQUEST;
        if (sendBuffer.observer) sendBuffer.observer(bytes + done, n, sendBuffer.observerContext);
        if (!devlink.simulated && (devlink.lost || !deviceLinkOpen())) {
            // A lost driver takes nothing: the bytes are not sent.
            answer = LINK_NOT_CONNECTED;
        } else if (!devlink.simulated) {
            LinkConnection& c = threadConnection();
            if (c.fd < 0) {
                noteLinkLost();
                answer = LINK_NOT_CONNECTED;
            } else {
                answer = requestAnswer(deviceSend(c.fd, FN_SEND_RAW, bytes + done, uint16_t(n)), false);
            }
        }
        if (devlink.traceFlags & TRACE_OUTGOING) {
            char text[64];
            std::snprintf(text, sizeof text, "Write %u bytes; rc:%X", n, answer);
            traceLine(text);
        }
        done += n;
    }
    if (!held) sendBuffer.mutex.unlock();
    return answer;
}

uint32_t sendCommand(uint8_t command, uint8_t data, uint16_t timebase, uint8_t meter) {
    const bool inBand = inBandHere(command);
    // The thread's messages go out before its command, as without a batch, unless the command
    // travels with them.
    if (!inBand) flushSendBatch();
    if (devlink.traceFlags & TRACE_COMMANDS) {
        char text[48];
        if (command >= 0xE0 && command <= 0xEF)
            std::snprintf(text, sizeof text, "Cmd %2X Data:%3d  ", command, data);
        else
            std::snprintf(text, sizeof text, "Cmd %2X  ", command);
        traceText(0x03, text);
    }
    if (inBand) return queueInBand(command, data);
    if (devlink.simulated || !deviceLinkOpen()) {
        // Without an interface (simulated, or not opened, as in vrltool's file commands).
        linkSoftCommand(command);
        return 0;
    }
    // The thread that opened the interface reopens it, lost, at its next command.
    if (devlink.lost && !(onOpeningThread() && reopenDeviceLink())) return LINK_NOT_CONNECTED;
    ParameterPacket packet;
    packet.command = command;
    packet.commandData = data;
    if (command == MPU_SET_TEMPO) {
        packet.timebase = timebase;
        packet.portByte = meter;
    }
    uint32_t answer;
    for (;;) {
        LinkConnection& c = threadConnection();
        if (c.fd < 0) {
            noteLinkLost();
            answer = LINK_NOT_CONNECTED;
        } else {
            answer = requestAnswer(deviceIoctl(c.fd, IOCTL_CATEGORY, FN_COMMAND, packet, nullptr, 0), false);
        }
        if (answer != 0xFFF2) break;
    }
    switch (answer) {
    case 0:
        devlink.lastCommand = command;
        break;
    case 0xFFF1:
        linkBoxf("Invalid Command: $%X", command);
        break;
    case 0xFFF3:
    case 0xFFF5:
        linkSoftCommand(command);
        break;
    case 0xFFF4:
        devlink.lastCommand = 0;
        if (!devlink.closing) settings.options &= uint8_t(~OPTION_UART_ACKNOWLEDGED);
        break;
    case 0xFFFB:
    case LINK_NOT_CONNECTED:  // reported once, by the main window
        break;
    default:
        // The resets of the close sequence go on whatever the interface answers.
        if (devlink.closing && command == MPU_RESET) break;
        linkBoxf("In deep yogurt - RC: $%X", answer);
        break;
    }
    return answer;
}

void waitMilliseconds(uint32_t n) {
    if (n == 0) return;
    flushSendBatch();
    uint32_t answer = 0;
    if (devlink.delaySource == DELAY_TIMER || devlink.simulated || !deviceLinkOpen() || devlink.lost) {
        sleepMilliseconds(n);
    } else {
        LinkConnection& c = threadConnection();
        if (c.fd < 0) {
            noteLinkLost();
            answer = LINK_NOT_CONNECTED;
        } else {
            answer = requestAnswer(deviceWait(c.fd, n), false);
        }
        // Without the driver the wait still takes its time.
        if (answer == LINK_NOT_CONNECTED) sleepMilliseconds(n);
    }
    if (answer != 0 && answer != LINK_NOT_CONNECTED) (void)engineSink().box('E', EngineWindow::Main, "Delay or Block error");
}

bool waitUntilNanoseconds(int64_t deadlineNs, const std::atomic<bool>* cancel) {
    constexpr int64_t MS = 1000000;
    flushSendBatch();
    for (;;) {
        if (cancel && cancel->load()) return false;
        int64_t rest = deadlineNs - monotonicNanoseconds();
        if (rest <= 0) return true;
        if (rest >= WAIT_MARGIN_NS + MS) {
            int64_t ms = (rest - WAIT_MARGIN_NS) / MS;
            waitMilliseconds(uint32_t(ms > 100 ? 100 : ms));
        } else {
            sleepUntil(deadlineNs);
        }
    }
}

}  // namespace vrl

// Opening and closing the interface for play and record, as the program's start-up and close do.
#include <cerrno>
#include <cstring>
#include <string>

#include "app/vrltool/commands.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "devproto/protocol.h"
#include "platform/device.h"
#include "sequencer/input_thread.h"
#include "sequencer/transport.h"

namespace vrl {

namespace {

// The system's reason for a device open's result code.
std::string deviceReason(int rc) {
    // The returned string copies the text that strerror keeps in storage of its own. A code
    // without a case keeps its number in the message.
    switch (rc) {
        case DEVICE_NOT_FOUND: return std::strerror(ENOENT);
        case DEVICE_ACCESS_DENIED: return std::strerror(EACCES);
        case DEVICE_SHARING_VIOLATION: return std::strerror(EBUSY);
        default: return "open failed (code " + std::to_string(rc) + ")";
    }
}

}  // namespace

// Once the link is open, a step that fails closes it before returning false, so the caller has
// nothing to undo. Both the simulated and the real path end in resetInterface.
bool openInterface(bool simulated, const std::string& socketPath, bool inputRequired) {
    setClosing(false);
    if (simulated) {
        openSimulatedLink();
    } else {
        // This resolved path only names the socket in the messages; the open gets the caller's
        // string as it came, even when empty.
        const std::string socket = socketPath.empty() ? driverSocketPath() : socketPath;
        const int rc = openDeviceLink(socketPath);
        // The two busy results have wordings of their own, so they are tested before the general
        // nonzero case.
        if (rc == ST_BUSY) {
            toolMessage('E', socket + ": cannot open: the vorlane driver is busy (too many connections)");
            return false;
        }
        if (rc == DEVICE_SHARING_VIOLATION) {
            const int32_t owner = devlink.busyOwner;
            const std::string who = owner > 0 ? "process " + std::to_string(owner) : std::string("another program");
            toolMessage('E', socket + ": cannot open: the device is busy: " + who + " has it open");
            return false;
        }
        if (rc != 0) {
            toolMessage('E', socket + ": cannot connect: " + deviceReason(rc) + "; is the vorlane driver running?");
            return false;
        }
        (void)sendCommand(MPU_RESET, 0);
        // The reset's result is dropped; this command alone decides whether the interface answers.
        if (sendCommand(MPU_UART_MODE, 0) != 0) {
            toolMessage('E', socket + ": the interface did not enter UART mode");
            closeDeviceLink();
            return false;
        }
        // With input optional, the failure is a 'W' line, which toolMessage leaves out of the
        // error count, and the opening goes on.
        if (startInputThread() != 0) {
            toolMessage(inputRequired ? 'E' : 'W', socket + ": MIDI input is not available");
            if (inputRequired) {
                closeDeviceLink();
                return false;
            }
        }
    }
    resetInterface();
    return true;
}

// Closing is flagged before the first reset is sent, and the input thread ends before the link
// closes, the reverse of the opening. A simulated link has neither commands to send nor a thread
// to stop.
void closeInterface() {
    setClosing(true);
    if (!devlink.simulated) {
        (void)sendCommand(MPU_RESET, 0);
        (void)sendCommand(MPU_RESET, 0);
        stopInputThread();
    }
    closeDeviceLink();
}

}  // namespace vrl

// Opening and closing the interface for play and record, as the program's start-up and close do.
#include <cstdio>
#include <string>

#include "app/vrltool/commands.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "devproto/protocol.h"
#include "sequencer/input_thread.h"
#include "sequencer/transport.h"

namespace vrl {

bool openInterface(bool simulated, const std::string& socketPath, bool inputRequired) {
    setClosing(false);
    if (simulated) {
        openSimulatedLink();
    } else {
        const int rc = openDeviceLink(socketPath);
        if (rc == ST_BUSY) {
            std::fprintf(stderr, "E: Cannot open VORLANE$: the vorlane driver is busy (too many connections)\n");
            return false;
        }
        if (rc != 0) {
            std::fprintf(stderr, "E: Cannot open VORLANE$ (rc %d); is the vorlane driver running?\n", rc);
            return false;
        }
        (void)sendCommand(MPU_RESET, 0);
        if (sendCommand(MPU_UART_MODE, 0) != 0) {
            std::fprintf(stderr, "E: The interface did not enter UART mode\n");
            closeDeviceLink();
            return false;
        }
        if (startInputThread() != 0) {
            std::fprintf(stderr, "%s: MIDI input is not available\n", inputRequired ? "E" : "W");
            if (inputRequired) {
                closeDeviceLink();
                return false;
            }
        }
    }
    resetInterface();
    return true;
}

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

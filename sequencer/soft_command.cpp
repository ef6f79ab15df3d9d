// The software part of MPU commands: what an intelligent MPU-401 would do, done by the program.
#include "devlink/devlink.h"
#include "sequencer/dispatcher.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/recording.h"
#include "sequencer/track_store.h"

namespace vrl {

void softCommand(uint8_t command) {
    switch (command) {
    case 0x0A:
    case 0x0B:
        startPlayThread(true, dispatchMessage);
        break;
    case 0x2A:
        startPlayThread(false, dispatchMessage);
        markTakeStart();
        break;
    case 0x22:
        markTakeStart();
        break;
    case 0x15:
        play.stopRequest = true;
        [[fallthrough]];
    case 0x10:
    case 0x11:
        // The end mark reaches the merge without touching the input slot the input thread owns.
        dispatchEndMark();
        break;
    case 0x84:
        wakeClickThread();
        break;
    case 0x94:
        play.softClock = false;
        break;
    case 0x95:
        play.softClock = true;
        break;
    case 0xB9:
        for (int ch = 0; ch < 16; ++ch) {
            sendCommand(0xD7, 0);
            sendByte(uint8_t(0xB0 + ch), SEND_QUEUE);
            sendByte(0x7B, SEND_QUEUE);
            sendByte(0x00, SEND_QUEUE_FLUSH);
        }
        break;
    default:
        break;
    }
}

}  // namespace vrl

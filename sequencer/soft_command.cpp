// The software part of MPU commands: what an intelligent MPU-401 would do, done by the program.
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "sequencer/dispatcher.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/recording.h"
#include "sequencer/track_store.h"

namespace vrl {

void softCommand(uint8_t command) {
    switch (command) {
    case MPU_PLAY_START:
    case MPU_PLAY_CONTINUE:
        startPlayThread(true, dispatchMessage);
        break;
    case MPU_OVERDUB_START:
        startPlayThread(false, dispatchMessage);
        markTakeStart();
        break;
    case MPU_RECORD_START:
        markTakeStart();
        break;
    case MPU_OVERDUB_STOP:
        play.stopRequest = true;
        [[fallthrough]];
    case MPU_RECORD_CANCEL:
    case MPU_RECORD_STOP:
        // The end mark reaches the merge without touching the input slot the input thread owns.
        dispatchEndMark();
        break;
    case MPU_METRONOME_OFF:
        wakeClickThread();
        break;
    case MPU_CLOCK_TO_HOST_OFF:
        play.softClock = false;
        break;
    case MPU_CLOCK_TO_HOST_ON:
        play.softClock = true;
        break;
    case MPU_ALL_NOTES_OFF:
        for (int ch = 0; ch < 16; ++ch) {
            sendCommand(MPU_SEND_CHANNEL_MESSAGE, 0);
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

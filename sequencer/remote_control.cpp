// Remote control matching on the input side.
#include "sequencer/remote_control.h"

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "sequencer/record_state.h"
#include "sequencer/transport_state.h"
#include "settings/settings.h"

namespace vrl {

std::atomic<bool> remoteCaptureArmed{false};

namespace {

bool recordingMode(uint8_t mode) { return mode == MODE_RECORD || mode == MODE_OVERDUB; }

bool oneDataByte(uint8_t kind) { return kind == 0xC0 || kind == 0xD0; }


// Carries out a matched function.
void trigger(int function) {
    switch (function) {
    case REMOTE_PLAY: engineCommand(EngineWindow::Main, EngineCommand::Play); break;
    case REMOTE_RETAKE: engineCommand(EngineWindow::Main, EngineCommand::Retake); break;
    default:
        if (transport.standbyState != 0 && record.countOff == 0) {
            engineCommand(EngineWindow::RecordStandby, EngineCommand::StartRecording);
        } else if (recordingMode(transport.transportMode)) {
            engineCommand(EngineWindow::RecordStandby, EngineCommand::StopRecording);
        } else {
            engineCommand(EngineWindow::Main, EngineCommand::Pause);
        }
        break;
    }
}

}  // namespace

int matchRemoteEvent(const EventRecord& e) {
    const uint8_t kind = uint8_t(e.status & 0xF0);
    if (remoteCaptureArmed.load() && remoteCaptureArmed.exchange(false)) {
        // The window thread stores the event and its text: the settings record has one writer.
        const uintptr_t packed = uintptr_t(e.status) | (uintptr_t(e.data1) << 8) | (uintptr_t(e.data2) << 16) |
                              (uintptr_t(e.length) << 24);
        if (!engineNotify(EngineWindow::Remote, UM_REMOTE_CAPTURED, packed, settings.remoteFunction.load())) {
            remoteCaptureArmed = true;  // no dialog to take it: still armed
        }
        return 8;
    }
    int matched = -1;
    // Disabled, the remote keys are keys like any other: nothing matches and nothing is used up.
    const bool enabled = !(settings.remoteFlags & REMOTE_DISABLED);
    for (int f = 0; enabled && f < 3 && matched < 0; ++f) {
        const uint8_t rKind = settings.remoteEvent[f][0];
        const uint8_t rData1 = settings.remoteEvent[f][1];
        const uint8_t rData2 = settings.remoteEvent[f][2];
        // The release of a remote key (note-on with velocity 0, or a note-off) is used up.
        const bool remoteKey = rKind == 0x90 && rData2 != 0 && e.data1 == rData1;
        if (remoteKey && ((kind == 0x90 && e.data2 == 0) || kind == 0x80)) return 8;
        if (kind != rKind || e.data1 != rData1) continue;
        if (oneDataByte(kind) || (kind == 0x90 && (e.data2 != 0) == (rData2 != 0)) ||
            (kind != 0x90 && e.data2 == rData2)) {
            matched = f;
        }
    }
    if (matched >= 0) trigger(matched);
    const bool rolling = transport.standbyState == 0 || record.countOff == 1;
    return recordingMode(transport.transportMode) && rolling && matched < 0 ? 0 : 8;
}

void sendInputMode() {
    // A master's Song Position Pointer and Continue need the input while stopped, as remote keys do.
    const bool wanted = !(settings.remoteFlags & REMOTE_DISABLED) || (song.songFlags & SONG_EXTERNAL_CONTROL);
    sendCommand(wanted ? MPU_STOPPED_INPUT_ON : MPU_STOPPED_INPUT_OFF, 0);
}

}  // namespace vrl

// SysEx send and reception steps.
#include "sequencer/sysex_transfer.h"

#include <cstdio>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devlink/link_state.h"
#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "sequencer/engine_box.h"
#include "sequencer/recording.h"
#include "sequencer/song_image.h"
#include "sequencer/track_store.h"

namespace vrl {

namespace {

constexpr uint8_t INDEX_RED = 2;

// The requests sent when reception starts; an entry that sends nothing is the single 0xF7.
const uint8_t requestNone[] = {0xF7};
// Each request runs from 0xF0 to a closing 0xF7. sendDumpRequest has no length to go by and stops
// only at that 0xF7, so a table without it would be read past its end.
const uint8_t requestMx8[] = {0xF0, 0x00, 0x00, 0x07, 0x09, 0x03, 0xF7};
const uint8_t requestSyncman[] = {0xF0, 0x00, 0x00, 0x2F, 0x01, 0xF7};
const uint8_t requestTx816[] = {0xF0, 0x43, 0x20, 0x09, 0xF7};
// Indexed by the request number, so the order must match the list shown to the user: entry 4 is
// SYSEX_REQUEST_TX816. All nine entries need a pointer, because sendDumpRequest reads the first
// byte without a null check.
const uint8_t* const requests[SYSEX_REQUEST_COUNT] = {requestNone, requestMx8, requestSyncman, requestNone,
                                                      requestTx816, requestNone, requestNone, requestNone,
                                                      requestNone};

// The used length cut to the track's size, so the scans below stay within the bytes the track may
// hold.
int32_t usedBytes(int t) {
    const int32_t used = song.usedLength[t];
    return used > tracks.size[t] ? tracks.size[t] : used;
}

}  // namespace

// The range check comes first because t indexes the track arrays. Only the first byte is tested: a
// track whose SysEx follows other data does not count.
bool trackHoldsSysEx(int t) {
    if (t < 0 || t >= TRACK_COUNT) return false;
    const uint8_t* data = tracks.buffer[t];
    return data && usedBytes(t) >= 1 && data[0] == 0xF0;
}

uint32_t sendSysExTrack(int t) {
    if (!trackHoldsSysEx(t)) return 0;
    const uint8_t* data = tracks.buffer[t];
    const int32_t used = usedBytes(t);
    // A closing 0x00 0xFC pair is left out of the scan: with used 10 and the pair at 8 and 9, end
    // is 8.
    const int32_t end = used >= 2 && data[used - 2] == 0x00 && data[used - 1] == 0xFC ? used - 2 : used;
    uint32_t sent = 0;
    int32_t i = 0;
    while (i < end) {
        if (data[i] != 0xF0) {  // not part of a message
            ++i;
            continue;
        }
        int32_t j = i + 1;
        while (j < end && data[j] != 0xF7 && data[j] != 0xF0) ++j;
        // The scan resumes at the 0xF0 that cut the message short, so the next one is not lost: in
        // F0 43 F0 41 F7 the first two bytes are skipped and the last three are sent.
        if (j >= end || data[j] != 0xF7) {  // never finished: not sent
            i = j;
            continue;
        }
        const uint32_t length = uint32_t(j - i + 1);
        (void)sendCommand(MPU_SEND_SYSTEM_MESSAGE, 0);
        const uint32_t rc = sendSysEx(data + i, length);
        // A lost driver is reported by the main window; nothing more goes out.
        if (rc == LINK_NOT_CONNECTED) break;
        // Any other error costs only this message: it is not counted and the loop goes on with the
        // next.
        if (rc != 0) {
            engineBoxf('E', EngineWindow::Sysex, "SEND_SYSX Error  RC:%X", rc);
        } else {
            sent += length;
        }
        waitMilliseconds(5);
        i = j + 1;
    }
    beep(75, 35);
    return sent;
}

void startSysExReception(int t) {
    beginSysExReceive(t);
    engineNotify(EngineWindow::Main, UM_DRAW_INDEX, uintptr_t(t & 0x0F), INDEX_RED);
    (void)sendCommand(MPU_SYSEX_ON, 0);
}

// An unknown number becomes entry 0, whose lone 0xF7 returns before any command goes out.
void sendDumpRequest(int request) {
    if (request < 0 || request >= SYSEX_REQUEST_COUNT) request = 0;
    const uint8_t* bytes = requests[request];
    if (bytes[0] == 0xF7) return;
    (void)sendCommand(MPU_SEND_SYSTEM_MESSAGE, 0);
    // One byte per call, the closing 0xF7 included; the first error ends the request.
    for (const uint8_t* p = bytes;; ++p) {
        const uint32_t rc = sendSysEx(p, 1);
        if (rc != 0) {
            engineBoxf('E', EngineWindow::Sysex, "SEND_SYSX Error  RC:%X", rc);
            break;
        }
        if (*p == 0xF7) break;
    }
}

std::string sysexStatusTitle(uintptr_t status, uintptr_t bytes) {
    if (status == SYSEX_RECEIVING) return "...receiving";
    if (status != SYSEX_RECEIVED) return "";
    char title[64];
    std::snprintf(title, sizeof title, "%u bytes of SysEx recv'd", unsigned(bytes));
    return title;
}

}  // namespace vrl

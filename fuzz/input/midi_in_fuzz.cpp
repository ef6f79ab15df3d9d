// libFuzzer target: bytes at MIDI IN of the emulated interface, through the driver and its socket
// into the program's input thread, while the program is idle, recording a take or capturing SysEx.
// The first byte picks what the program does; the rest arrives at MIDI IN. Each input ends with a
// clock mark from the driver, which must reach the dispatcher: an input side that stops reading
// (or swallows the mark) aborts.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "driver_side.h"
#include "sequencer/recording.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "sequencer/input_thread.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace {

using namespace vrl;

int silentBox(char, Hwnd, const std::string&, const std::string&) { return MB_RESULT_OK; }

struct Rig {
    Rig() {
        const std::string socket = fuzz::startDriverSide();
        initWindowThread();
        installHeadlessBackend();
        setMessageBoxBackend(silentBox);
        defaultSettings(settings);
        settings.leadIn = 0;
        int32_t sizes[16];
        for (int32_t& s : sizes) s = 600;  // small tracks: takes and captures fill them
        if (allocateTrackBuffers(sizes) != 0) std::abort();
        if (openDeviceLink(socket) != 0) std::abort();
        (void)sendCommand(MPU_RESET, 0);
        if (sendCommand(MPU_UART_MODE, 0) != 0) std::abort();
        clearSong();
        resetInterface();
        if (startInputThread() != 0) std::abort();
    }

    // Waits until the input side took everything; false after the time limit.
    bool drained() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fuzz::driverIdle()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pumpMessages();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 3;
    if (transport.transportMode == MODE_IDLE && mode == 1) {
        record.recordTrack = 0;
        record.recordLength = 2;
        record.recordRepeats = uint16_t((data[0] >> 4) & 3);
        transport.transportMode = MODE_RECORD;
        transport.standbyState = 1;
        startTake();
        startRecording();  // rolls at once; the take runs until its length is reached
        (void)sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);  // the take's time is the marks below, not the driver's clock
    } else if (transport.transportMode == MODE_SYSEX && mode == 0) {
        stopTake();
    } else if (transport.transportMode == MODE_IDLE && mode == 2) {
        record.recordTrack = 4;
        cursor[4].index = 0;
        transport.transportMode = MODE_SYSEX;
    }
    for (size_t at = 1; at < size; at += 128) {
        const size_t n = size - at < 128 ? size - at : 128;
        fuzz::midiIn(data + at, n);
        if (!rig->drained()) std::abort();  // the input side stopped reading
    }
    const bool phase = transport.beatPhase.load();
    fuzz::clockMark();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transport.beatPhase.load() == phase) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "the clock mark did not reach the dispatcher\n");
            std::abort();
        }
        pumpMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    pumpMessages();
    return 0;
}

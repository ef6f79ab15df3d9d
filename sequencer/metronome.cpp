#include "sequencer/metronome.h"

#include <mutex>

#include "devlink/devlink.h"
#include "devlink/engine_sink.h"
#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "sequencer/play_state.h"
#include "sequencer/scanner.h"
#include "sequencer/transport_state.h"
#include "settings/settings.h"

namespace vrl {

MetronomeState metronome;

namespace {

constexpr const char* CLICK_SEM_NAME = "\\SEM32\\BCLICK.SEM";
constexpr uint32_t CLICK_STACK = 16384;
constexpr int CLICK_PRIORITY_DELTA = 9;

std::atomic<EventSem*> clickSem{nullptr};
std::mutex threadLock;  // the click thread's handle (window thread)
ThreadHandle clickHandle;
std::atomic<bool> threadAlive{false};

// Opens \SEM32\BCLICK.SEM, creating it where start-up has not (tests, vrltool).
EventSem* openClickSem() {
    EventSem* sem = clickSem.load();
    if (sem) return sem;
    if (openEventSem(CLICK_SEM_NAME, sem) != SEM_OK && createEventSem(CLICK_SEM_NAME, sem) != SEM_OK &&
        openEventSem(CLICK_SEM_NAME, sem) != SEM_OK) {
        return nullptr;
    }
    EventSem* expected = nullptr;
    if (!clickSem.compare_exchange_strong(expected, sem)) return expected;
    return sem;
}

void clickEntry(void*) {
    clickThread();
    threadAlive = false;
}

// Sounds one click with the sound the clock handler chose (click thread).
void soundClick() {
    uint32_t duration = settings.clickDuration;
    if (duration > 1000) duration = 1000;
    if (settings.options & OPTION_MIDI_CLICK) {
        uint32_t channel = settings.clickChannel;
        channel = (channel >= 1 && channel <= 16) ? channel - 1 : 9;
        const uint8_t note = uint8_t(settings.clickNote & 0x7F);
        const uint8_t velocity = uint8_t(metronome.clickVelocity.load() & 0x7F);
        sendByte(uint8_t(0x90 | channel), SEND_QUEUE);
        sendByte(note, SEND_QUEUE);
        sendByte(velocity, SEND_QUEUE_FLUSH);
        int8_t track = play.playingTrack.load();
        if (track >= 0) setStatusReset(track);
        sleepMilliseconds(duration);
        sendByte(uint8_t(0x80 | channel), SEND_QUEUE);
        sendByte(note, SEND_QUEUE);
        sendByte(velocity, SEND_QUEUE_FLUSH);
        track = play.playingTrack.load();
        if (track >= 0) setStatusReset(track);
    } else {
        beep(metronome.clickFrequency.load(), duration);
    }
}

}  // namespace

void clickThread() {
    EventSem* sem = openClickSem();
    if (!sem) return;
    // setMetronome reset the semaphore before the start: a wake-up posted since is kept.
    while (metronome.metronomeOn && !transport.closing) {
        if (waitEventSem(sem) != SEM_OK) continue;
        if (transport.closing) break;  // the program's exit wakes it to end, without a click
        // Reset before the click, so that a beat posted while it sounds is not lost.
        resetEventSem(sem);
        soundClick();
    }
}

void setMetronome(bool on) {
    if (on && !metronome.metronomeOn) {
        joinClickThread();
        if (EventSem* sem = openClickSem()) {
            resetEventSem(sem);  // a stale beat gives no click
            sendCommand(metronome.metronomeCommand, 0);
            metronome.metronomeOn = true;
            std::lock_guard<std::mutex> lock(threadLock);
            threadAlive = true;
            if (startThread(clickHandle, clickEntry, nullptr, CLICK_STACK) == THREAD_OK) {
                (void)setThreadPriority(clickHandle.id, PRIORITY_TIME_CRITICAL, CLICK_PRIORITY_DELTA);
            } else {
                threadAlive = false;
                metronome.metronomeOn = false;
            }
            if (metronome.metronomeOn && transport.transportMode != MODE_PLAY) sendCommand(MPU_CLOCK_TO_HOST_ON, 0);
        }
    } else if (!on && metronome.metronomeOn) {
        metronome.metronomeOn = false;
        sendCommand(MPU_METRONOME_OFF, 0);  // its software part wakes the click thread, which then ends
        if (transport.transportMode != MODE_IDLE && transport.standbyState != 0) sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    }
    engineNotify(EngineWindow::ControlPanel, UM_REFRESH);
}

void chooseClickSound(bool firstBeat) {
    uint16_t frequency = CLICK_BEAT_HZ, velocity = CLICK_BEAT_VELOCITY;
    const uint8_t standby = transport.standbyState;
    if (standby == 1) {
        frequency = CLICK_ARMED_HZ;
        velocity = CLICK_ARMED_VELOCITY;
    } else if (standby != 2 && firstBeat) {
        frequency = CLICK_FIRST_HZ;
        velocity = CLICK_FIRST_VELOCITY;
    }
    metronome.clickFrequency = frequency;
    metronome.clickVelocity = velocity;
}

void wakeClickThread() {
    EventSem* sem = clickSem.load();
    if (sem) postEventSem(sem);
}

void joinClickThread() {
    std::lock_guard<std::mutex> lock(threadLock);
    if (!clickHandle.started) return;
    if (metronome.metronomeOn) return;  // a running thread is not waited for
    wakeClickThread();
    (void)joinThread(clickHandle);
    clickHandle = ThreadHandle{};
}

bool clickThreadRunning() { return threadAlive; }

}  // namespace vrl

/*
 * Both kinds of beep pass through sound(), which writes a record to one ring and, if the tone is
 * to be heard, puts it in a short queue that a single detached thread plays from. The caller's
 * delay is a separate sleep in beep(), so its timing does not depend on the audio device. Records
 * and queue have a mutex each; the two switches are atomics.
 */
#include "platform/beep.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/timer.h"

#ifdef VRL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace vrl {

namespace {

constexpr int RECORD_CAPACITY = 4096;
constexpr int QUEUE_CAPACITY = 16;

struct BeepState {
    std::mutex recordMutex;
    BeepRecord records[RECORD_CAPACITY] = {};
    uint32_t recordCount = 0;  // total since clear; the ring keeps the latest RECORD_CAPACITY

    std::mutex queueMutex;
    std::condition_variable queueWake;
    // A ring: the oldest tone is at queueHead and the next free slot follows the last one. With
    // head 14 and size 3, slots 14, 15 and 0 are in use and the next tone goes to slot 1.
    BeepRecord queue[QUEUE_CAPACITY] = {};
    int queueHead = 0;
    int queueSize = 0;
    bool playerStarted = false;

    std::atomic<bool> sound{true};
    std::atomic<bool> waits{true};
};

// Never destroyed: the detached player thread waits on it until the process ends.
BeepState& state() {
    static BeepState& s = *new BeepState;
    return s;
}

#ifdef VRL_HAVE_ALSA
void silentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// Plays one tone on the default PCM; returns false when there is no audio output.
bool playTone(snd_pcm_t*& pcm, bool& unavailable, const BeepRecord& tone) {
    constexpr unsigned rate = 48000;
    // One failed open is remembered, so later tones do not try the device again.
    if (unavailable) return false;
    if (pcm == nullptr) {
        snd_lib_error_set_handler(silentAlsaErrors);
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
            snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 50000) < 0) {
            // The open may have worked and only the parameters been refused; the handle must then
            // be closed.
            if (pcm != nullptr) snd_pcm_close(pcm);
            pcm = nullptr;
            unavailable = true;
            return false;
        }
    }
    int16_t chunk[960];
    // The product is taken in 64 bits, since 48000 * ms passes 32 bits from 89479 ms on. A 100 ms
    // tone gives 4800 frames, which is five full chunks.
    const uint64_t frames = uint64_t{rate} * tone.ms / 1000;
    const double step = 2.0 * M_PI * tone.frequency / rate;
    uint64_t done = 0;
    // The drain after the previous tone stopped the stream, so it must be prepared again before
    // writing.
    snd_pcm_prepare(pcm);
    while (done < frames) {
        const uint64_t n = frames - done < 960 ? frames - done : 960;
        // The phase runs on from done, so the wave has no jump where two chunks meet.
        for (uint64_t i = 0; i < n; ++i) chunk[i] = static_cast<int16_t>(8000 * std::sin(step * double(done + i)));
        snd_pcm_sframes_t w = snd_pcm_writei(pcm, chunk, n);
        // A successful recovery returns 0, so done stays put and the same frames are made and
        // written again.
        if (w < 0) w = snd_pcm_recover(pcm, static_cast<int>(w), 1);
        if (w < 0) break;
        done += static_cast<uint64_t>(w);
    }
    snd_pcm_drain(pcm);
    return true;
}
#endif

// The player thread: sounds queued tones one after the other.
void player() {
    BeepState& s = state();
#ifdef VRL_HAVE_ALSA
    snd_pcm_t* pcm = nullptr;
    bool unavailable = false;
#endif
    std::unique_lock<std::mutex> lock(s.queueMutex);
    for (;;) {
        s.queueWake.wait(lock, [&] { return s.queueSize > 0; });
        const BeepRecord tone = s.queue[s.queueHead];
        s.queueHead = (s.queueHead + 1) % QUEUE_CAPACITY;
        --s.queueSize;
        // The tone is already copied out, so the lock is dropped while it plays and callers can go
        // on queueing.
        lock.unlock();
#ifdef VRL_HAVE_ALSA
        if (s.sound.load()) (void)playTone(pcm, unavailable, tone);
#else
        (void)tone;
#endif
        lock.lock();
    }
}

// The caller must hold queueMutex, which keeps two first beeps from both starting a player.
void startPlayerLocked(BeepState& s) {
    if (s.playerStarted) return;
    s.playerStarted = true;
    std::thread(player).detach();
}

}  // namespace

void prepareBeep() {
    BeepState& s = state();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    startPlayerLocked(s);
}

namespace {

// Records the beep and hands its tone to the player; true when the caller is to wait its length.
bool sound(uint32_t frequency, uint32_t ms, bool wait) {
    BeepState& s = state();
    wait = wait && s.waits.load();
    {
        std::lock_guard<std::mutex> lock(s.recordMutex);
        s.records[s.recordCount % RECORD_CAPACITY] = BeepRecord{frequency, ms, wait};
        ++s.recordCount;
    }
    if (s.sound.load() && frequency >= 37 && frequency <= 32767 && ms > 0) {
        std::unique_lock<std::mutex> lock(s.queueMutex);
        startPlayerLocked(s);
        // When 16 tones are waiting, a further one is dropped rather than holding up the caller;
        // its record is already made.
        if (s.queueSize < QUEUE_CAPACITY) {
            s.queue[(s.queueHead + s.queueSize) % QUEUE_CAPACITY] = BeepRecord{frequency, ms};
            ++s.queueSize;
        }
        lock.unlock();
        s.queueWake.notify_one();
    }
    return wait;
}

}  // namespace

void beep(uint32_t frequency, uint32_t ms) {
    if (sound(frequency, ms, true)) sleepMilliseconds(ms);
}

void beepAside(uint32_t frequency, uint32_t ms) { (void)sound(frequency, ms, false); }

std::vector<BeepRecord> recordedBeeps() {
    BeepState& s = state();
    std::lock_guard<std::mutex> lock(s.recordMutex);
    std::vector<BeepRecord> out;
    const uint32_t kept = s.recordCount < RECORD_CAPACITY ? s.recordCount : RECORD_CAPACITY;
    // With 5000 beeps counted, 4096 are kept and i runs from 904 to 4999, so the oldest kept
    // record comes first.
    for (uint32_t i = s.recordCount - kept; i < s.recordCount; ++i) out.push_back(s.records[i % RECORD_CAPACITY]);
    return out;
}

void clearRecordedBeeps() {
    BeepState& s = state();
    std::lock_guard<std::mutex> lock(s.recordMutex);
    s.recordCount = 0;
}

void setBeepSound(bool on) { state().sound.store(on); }
void setBeepWaits(bool on) { state().waits.store(on); }

}  // namespace vrl

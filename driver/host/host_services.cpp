/*
 * Gives the driver its console output, timer, beeps and wire port choice. Boot messages are
 * logged, then printed at once or held back until released. Beeps go into a history and, with
 * sound on, into a small ring queue that a separate thread plays in order. lock_ guards the logs
 * and both rings, while the wires pointer is atomic and read without it.
 */
#include "driver/host/host_services.h"

#include <algorithm>

#include "driver/host/wires.h"

#include <cstdio>
#include <cstring>

#include "platform/beep.h"
#include "platform/timer.h"

namespace vrl {

HostServices::HostServices(bool sound, bool console) : sound_(sound), console_(console) {
    if (sound_) {
        prepareBeep();
        thread_ = std::thread([this] { run(); });
    }
}

HostServices::~HostServices() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    // Without sound no thread was started. A tone being played is finished first; those still
    // queued are discarded.
    if (thread_.joinable()) thread_.join();
}

void HostServices::bootMessage(const char* text) {
    {
        std::lock_guard<std::mutex> lk(lock_);
        bootLog_ += text;
        if (holding_) {
            held_ += text;
            return;
        }
    }
    if (!console_) return;
    std::fwrite(text, 1, std::strlen(text), stdout);
    std::fflush(stdout);
}

uint16_t HostServices::listPorts(uint8_t* out, uint16_t room) {
    Wires* wires = wires_.load();
    if (wires == nullptr) return 0;
    const std::string text = listWirePorts(*wires);
    // Whole lines only.
    size_t n = std::min(text.size(), size_t(room));
    while (n > 0 && n < text.size() && text[n - 1] != '\n') --n;
    // If "out a" and "out b" lines make 12 bytes and room is 9, n falls back to 6, just after the
    // first newline. No terminator is added.
    std::memcpy(out, text.data(), n);
    return uint16_t(n);
}

int32_t HostServices::connectPort(bool output, const std::string& name) {
    Wires* wires = wires_.load();
    return wires == nullptr ? 1 : chooseWirePort(*wires, output, name);
}

void HostServices::holdBootMessages() {
    std::lock_guard<std::mutex> lk(lock_);
    holding_ = true;
}

void HostServices::releaseBootMessages(bool show) {
    std::string text;
    {
        std::lock_guard<std::mutex> lk(lock_);
        holding_ = false;
        // The swap empties held_, so a later release cannot print the same text again.
        text.swap(held_);
    }
    if (!show || !console_ || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int32_t HostServices::startTimer(IntervalCallback cb, void* context, uint32_t intervalMs) {
    return timerRegister(cb, context, intervalMs < 1 ? 1 : intervalMs);
}

void HostServices::stopTimer(IntervalCallback cb, void* context) { (void)timerDeregister(cb, context); }

void HostServices::beep(uint32_t frequency, uint32_t milliseconds) {
    std::lock_guard<std::mutex> lk(lock_);
    history_[historyCount_ % HISTORY] = BeepRequest{frequency, milliseconds};
    ++historyCount_;
    if (!sound_ || queueCount_ == QUEUE) return;
    queue_[(queueHead_ + queueCount_) % QUEUE] = BeepRequest{frequency, milliseconds};
    ++queueCount_;
    wake_.notify_one();
}

std::vector<BeepRequest> HostServices::beeps() {
    std::lock_guard<std::mutex> lk(lock_);
    std::vector<BeepRequest> out;
    uint32_t n = historyCount_ < HISTORY ? historyCount_ : HISTORY;
    // After 300 beeps this runs from 44 to 299, reading slots 44 to 255 and then 0 to 43, oldest
    // first.
    for (uint32_t i = historyCount_ - n; i < historyCount_; ++i) out.push_back(history_[i % HISTORY]);
    return out;
}

void HostServices::clearBeeps() {
    std::lock_guard<std::mutex> lk(lock_);
    // Only the history is forgotten; queued tones still play.
    historyCount_ = 0;
}

std::string HostServices::bootMessages() {
    std::lock_guard<std::mutex> lk(lock_);
    return bootLog_;
}

void HostServices::run() {
    std::unique_lock<std::mutex> lk(lock_);
    while (true) {
        wake_.wait(lk, [&] { return stop_ || queueCount_ > 0; });
        if (stop_) return;
        BeepRequest b = queue_[queueHead_];
        queueHead_ = (queueHead_ + 1) % QUEUE;
        --queueCount_;
        // Playing without the lock keeps beep() from waiting for a whole tone.
        lk.unlock();
        // The qualifier picks the platform function; a plain beep would name the member, which
        // queues.
        vrl::beep(b.frequency, b.milliseconds);
        lk.lock();
    }
}

}  // namespace vrl

// The driver's system services on Linux: boot messages to stdout, the platform timer, queued beeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/services.h"

namespace vrl {

struct Wires;

struct BeepRequest {
    uint32_t frequency;
    uint32_t milliseconds;
};

class HostServices final : public DriverServices {
public:
    // sound false: beeps are only recorded; console false: boot messages are only recorded (tests).
    explicit HostServices(bool sound = true, bool console = true);
    ~HostServices() override;
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    void bootMessage(const char* text) override;
    bool attachTimer() override { return true; }
    bool timerCounterAvailable() override { return true; }
    int32_t startTimer(IntervalCallback cb, void* context, uint32_t intervalMs) override;
    void stopTimer(IntervalCallback cb, void* context) override;
    // Queues the tone for the beep thread; a full queue drops it. Never blocks.
    void beep(uint32_t frequency, uint32_t milliseconds) override;
    // The wires whose ports the program lists and chooses (none: no ports).
    void setWires(Wires* wires) { wires_ = wires; }
    uint16_t listPorts(uint8_t* out, uint16_t room) override;
    int32_t connectPort(bool output, const std::string& name) override;

    // Every beep asked for (the latest 256), oldest first.
    std::vector<BeepRequest> beeps();
    void clearBeeps();
    // Every boot message written so far.
    std::string bootMessages();
    // Boot messages wait from holdBootMessages() until releaseBootMessages(): written then when
    // `show`, else only recorded (the start failed after them).
    void holdBootMessages();
    void releaseBootMessages(bool show);

private:
    void run();

    static constexpr uint32_t QUEUE = 16;
    static constexpr uint32_t HISTORY = 256;
    bool sound_;
    bool console_;
    std::string bootLog_;  // guarded by lock_
    bool holding_ = false;
    std::string held_;
    std::mutex lock_;
    std::condition_variable wake_;
    BeepRequest queue_[QUEUE] = {};
    uint32_t queueHead_ = 0;
    uint32_t queueCount_ = 0;
    BeepRequest history_[HISTORY] = {};
    uint32_t historyCount_ = 0;  // total ever recorded since the last clear
    bool stop_ = false;
    std::thread thread_;
    std::atomic<Wires*> wires_{nullptr};
};

}  // namespace vrl

/*
 * Provides monotonic time, blocking waits and a table of interval callbacks served by one thread.
 * Registering fills a slot, starts that thread on first use and wakes it if the new deadline comes
 * before the one it sleeps to. The thread picks the earliest slot, moves its deadline on, then
 * calls it with the mutex released. A copy of the running entry lets deregistration wait for the
 * call in progress.
 */
#include "platform/timer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/thread.h"

namespace vrl {

int64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Wraps after 2^32 ms, about 49.7 days; unsigned subtraction of two readings still gives the right
// distance across one wrap.
uint32_t timerCounter() { return static_cast<uint32_t>(monotonicNanoseconds() / 1000000); }

void sleepUntil(int64_t deadlineNs) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    // The deadline is absolute, so resuming after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void sleepMilliseconds(uint32_t ms) {
    if (ms == 0) return;
    sleepUntil(monotonicNanoseconds() + int64_t{ms} * 1000000);
}

namespace {

struct Slot {
    TimerCallback callback = nullptr;
    void* context = nullptr;
    int64_t intervalNs = 0;
    int64_t nextNs = 0;
};

// The timer thread and its callback table. Callbacks run without the table lock held, so a callback
// may register or deregister; deregister from another thread waits for a running callback to finish.
// The thread sleeps to the earliest deadline (absolute, CLOCK_MONOTONIC) and without a time limit
// while nothing is registered; a registration wakes it only when it moves that deadline earlier.
class TimerService {
public:
    ~TimerService() {
        {
            // stop_ changes under the mutex, so the thread cannot check it, miss the notification
            // and then sleep for good.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    int add(TimerCallback callback, void* context, uint32_t intervalMs) {
        if (callback == nullptr || intervalMs == 0) return TIMER_BAD_ARGUMENT;
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t interval = int64_t{intervalMs} * 1000000;
        const int64_t now = monotonicNanoseconds();
        Slot* free = nullptr;
        Slot* slot = nullptr;
        // An existing registration wins over a free slot, even one found earlier, so a callback
        // and context pair never takes two slots.
        for (Slot& s : slots_) {
            if (s.callback == callback && s.context == context) {
                slot = &s;
                break;
            }
            if (s.callback == nullptr && free == nullptr) free = &s;
        }
        if (slot == nullptr) slot = free;
        if (slot == nullptr) return TIMER_FULL;
        *slot = Slot{callback, context, interval, now + interval};
        // The new thread blocks on the mutex in run() until this call returns, so it sees the
        // filled slot.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        // Asleep until 500 ms, the thread is woken for a deadline of 200 but not 800. With an
        // empty table the value is INT64_MAX and wakes it for whatever comes; awake, it is 0 and
        // needs no wake, as run() scans again before sleeping.
        if (slot->nextNs < sleepingUntil_) wake_.notify_all();
        return TIMER_OK;
    }

    int remove(TimerCallback callback, void* context) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (Slot& s : slots_) {
            if (s.callback != callback || s.context != context) continue;
            s = Slot{};
            const bool onTimerThread = std::this_thread::get_id() == thread_.get_id();
            // On the timer thread this wait would never end: running_ is cleared only after the
            // callback returns.
            if (!onTimerThread) {
                idle_.wait(lock, [&] { return running_.callback != callback || running_.context != context; });
            }
            return TIMER_OK;
        }
        return TIMER_NOT_FOUND;
    }

private:
    void run() {
        (void)setCurrentThreadPriority(PRIORITY_TIME_CRITICAL, 31);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            Slot* due = nullptr;
            for (Slot& s : slots_) {
                // The strict comparison gives equal deadlines to the lower slot.
                if (s.callback != nullptr && (due == nullptr || s.nextNs < due->nextNs)) due = &s;
            }
            if (due == nullptr) {
                sleepingUntil_ = INT64_MAX;
                wake_.wait(lock);
                sleepingUntil_ = 0;
                continue;
            }
            const int64_t now = monotonicNanoseconds();
            if (due->nextNs > now) {
                // steady_clock is CLOCK_MONOTONIC: the wait ends at the slot's own deadline.
                sleepingUntil_ = due->nextNs;
                wake_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due->nextNs)));
                sleepingUntil_ = 0;
                // The table may have changed during the wait, or the wake may be spurious, so the
                // choice is made afresh.
                continue;
            }
            // With a 10 ms interval due at 100, a run at 103 sets 110 and keeps the grid; a run at
            // 125 finds 110 already past and starts a new grid at 135.
            due->nextNs += due->intervalNs;
            if (due->nextNs <= now) due->nextNs = now + due->intervalNs;  // fell behind: skip, never burst
            // Copied before unlocking, because the slot may be cleared or reused while the
            // callback runs.
            running_ = *due;
            const TimerCallback callback = due->callback;
            void* const context = due->context;
            lock.unlock();
            callback(context);
            lock.lock();
            running_ = Slot{};
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Slot slots_[TIMER_CALLBACK_SLOTS];
    Slot running_;
    bool stop_ = false;
    int64_t sleepingUntil_ = 0;  // deadline the timer thread sleeps to; 0 while it is awake
    std::thread thread_;
};

TimerService& service() {
    static TimerService s;
    return s;
}

}  // namespace

int timerRegister(TimerCallback callback, void* context, uint32_t intervalMs) {
    return service().add(callback, context, intervalMs);
}

int timerDeregister(TimerCallback callback, void* context) { return service().remove(callback, context); }

}  // namespace vrl

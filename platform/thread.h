// Threads with priorities: "time-critical + n" as SCHED_FIFO where the system allows it.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace vrl {

constexpr int PRIORITY_NORMAL = 0;
constexpr int PRIORITY_TIME_CRITICAL = 1;

constexpr int THREAD_OK = 0;
constexpr int THREAD_NO_PERMISSION = 1;  // real-time scheduling refused; the thread keeps normal priority
constexpr int THREAD_FAILED = 2;

// SCHED_FIFO priority that "time-critical + delta" maps to (delta 0..31; +5, +7, +9 stay within the
// usual RLIMIT_RTPRIO of desktop systems).
int realtimePriorityFor(int delta);

// Sets the calling thread's priority. Normal: SCHED_OTHER. Time-critical: SCHED_FIFO at
// realtimePriorityFor(delta), or THREAD_NO_PERMISSION where that is not allowed.
[[nodiscard]] int setCurrentThreadPriority(int priorityClass, int delta);
[[nodiscard]] int setThreadPriority(pthread_t thread, int priorityClass, int delta);

struct ThreadHandle {
    pthread_t id{};
    bool started = false;
};

// Starts entry(arg) on a new thread; stackBytes 0 takes the default (small values are raised to a
// safe minimum). The priority is set by the new thread's creator right after the start.
[[nodiscard]] int startThread(ThreadHandle& handle, void (*entry)(void*), void* arg, uint32_t stackBytes = 0);
// Waits for the thread to end.
int joinThread(ThreadHandle& handle);

}  // namespace vrl

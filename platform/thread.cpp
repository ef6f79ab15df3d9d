/*
 * Starts, joins and prioritises POSIX threads, turning their error codes into the THREAD_ results.
 * A start hands its entry and argument to the new thread in a heap record, and the handle
 * remembers whether there is still a thread to join. Priority changes act on a thread that already
 * exists.
 */
#include "platform/thread.h"

#include <sched.h>

#include <cerrno>

namespace vrl {

// On Linux SCHED_FIFO spans 1 to 99, so delta 0 gives 10, 5 gives 15 and 31 gives 41.
int realtimePriorityFor(int delta) {
    if (delta < 0) delta = 0;
    if (delta > 31) delta = 31;
    const int low = sched_get_priority_min(SCHED_FIFO);
    const int high = sched_get_priority_max(SCHED_FIFO);
    int p = low + 9 + delta;
    return p > high ? high : p;
}

int setThreadPriority(pthread_t thread, int priorityClass, int delta) {
    // SCHED_OTHER accepts only priority 0, which the zeroed param supplies.
    sched_param param{};
    int policy = SCHED_OTHER;
    if (priorityClass == PRIORITY_TIME_CRITICAL) {
        policy = SCHED_FIFO;
        param.sched_priority = realtimePriorityFor(delta);
    }
    const int rc = pthread_setschedparam(thread, policy, &param);
    if (rc == 0) return THREAD_OK;
    return rc == EPERM ? THREAD_NO_PERMISSION : THREAD_FAILED;
}

int setCurrentThreadPriority(int priorityClass, int delta) {
    return setThreadPriority(pthread_self(), priorityClass, delta);
}

namespace {

struct Start {
    void (*entry)(void*);
    void* arg;
};

void* trampoline(void* p) {
    // Copied first so that the record is freed before entry runs, however long that takes.
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    start.entry(start.arg);
    return nullptr;
}

}  // namespace

int startThread(ThreadHandle& handle, void (*entry)(void*), void* arg, uint32_t stackBytes) {
    if (entry == nullptr) return THREAD_FAILED;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return THREAD_FAILED;
    if (stackBytes != 0) {
        constexpr uint32_t minimum = 256 * 1024;  // room for formatting and message boxes
        (void)pthread_attr_setstacksize(&attr, stackBytes < minimum ? minimum : stackBytes);
    }
    auto* start = new Start{entry, arg};
    const int rc = pthread_create(&handle.id, &attr, trampoline, start);
    pthread_attr_destroy(&attr);
    // No thread ran the trampoline, so the record is still owned here.
    if (rc != 0) {
        delete start;
        handle.started = false;
        return THREAD_FAILED;
    }
    handle.started = true;
    return THREAD_OK;
}

int joinThread(ThreadHandle& handle) {
    if (!handle.started) return THREAD_FAILED;
    // Cleared before the join, so a second call fails instead of joining the same id twice.
    handle.started = false;
    return pthread_join(handle.id, nullptr) == 0 ? THREAD_OK : THREAD_FAILED;
}

}  // namespace vrl

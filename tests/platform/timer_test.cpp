// The timer: counter, waits and the interval callbacks the driver registers; thread priorities.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <vector>

#include "platform/thread.h"
#include "platform/timer.h"

namespace vrl {
namespace {

// Polls until pred holds or timeoutMs passed.
template <typename Pred>
bool eventually(Pred pred, uint32_t timeoutMs = 10000) {
    // The unsigned difference from start stays right when the counter wraps. The condition is
    // tested before the time, so it is tried once even with a limit of 0.
    const uint32_t start = timerCounter();
    while (!pred()) {
        if (timerCounter() - start > timeoutMs) return false;
        sleepMilliseconds(2);
    }
    return true;
}

TEST(Timer, CounterAndWaitsFollowTheMonotonicClock) {
    const uint32_t t0 = timerCounter();
    const int64_t n0 = monotonicNanoseconds();
    sleepMilliseconds(40);
    const uint32_t elapsed = timerCounter() - t0;
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 5000u);
    // The same wait measured on the nanosecond clock, so the two clocks have to agree on 40 ms.
    EXPECT_GE(monotonicNanoseconds() - n0, 40 * 1000000);
    // Takes a point in time, not a length. 20 ms after the first wait of 40 ms makes at least 60
    // ms since t0.
    sleepUntil(monotonicNanoseconds() + 20 * 1000000);
    EXPECT_GE(timerCounter() - t0, 60u);
    const uint32_t t1 = timerCounter();
    sleepMilliseconds(0);
    EXPECT_LT(timerCounter() - t1, 1000u);
}

std::atomic<int> ticks{0};
// The context points to a counter local to the test, so each test counts its own calls. The
// counters are atomic because the test reads them while the callbacks go on.
void countTick(void* context) {
    ticks.fetch_add(1);
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

TEST(Timer, IntervalCallbackRunsUntilDeregistered) {
    std::atomic<int> mine{0};
    ticks = 0;
    ASSERT_EQ(timerRegister(countTick, &mine, 5), TIMER_OK);
    EXPECT_TRUE(eventually([&] { return mine.load() >= 10; }));
    // mine lives on this test's stack, so a call still running after this returned would write to
    // a dead variable. The unchanged count after 50 ms, ten intervals, checks that.
    EXPECT_EQ(timerDeregister(countTick, &mine), TIMER_OK);
    const int after = mine.load();
    sleepMilliseconds(50);
    EXPECT_EQ(mine.load(), after);  // not called once deregistration returned
    EXPECT_EQ(timerDeregister(countTick, &mine), TIMER_NOT_FOUND);
}

TEST(Timer, IntervalsDoNotDriftAndReRegistrationChangesTheInterval) {
    std::atomic<int> mine{0};
    ASSERT_EQ(timerRegister(countTick, &mine, 1000), TIMER_OK);
    ASSERT_EQ(timerRegister(countTick, &mine, 10), TIMER_OK);  // same pair: the interval changes
    const uint32_t start = timerCounter();
    // Also shows that the new interval is in force: at 1000 ms, 20 calls would take about 20 s,
    // beyond the 10 s limit of eventually().
    ASSERT_TRUE(eventually([&] { return mine.load() >= 20; }));
    const uint32_t took = timerCounter() - start;
    EXPECT_EQ(timerDeregister(countTick, &mine), TIMER_OK);
    // 20 calls at 10 ms span 200 ms from the registration. One interval is taken off because start
    // is read only after it.
    EXPECT_GE(took, 190u);  // a fixed grid never runs early
    EXPECT_EQ(timerDeregister(countTick, &mine), TIMER_NOT_FOUND);  // one slot only
}

struct OneShot {
    std::atomic<int> calls{0};
};
// The context identifies the slot together with the function, so it is passed on unchanged. A
// deregistration that waited for running callbacks would wait for itself here.
void endOnFirstCall(void* context) {
    auto* shot = static_cast<OneShot*>(context);
    shot->calls.fetch_add(1);
    (void)timerDeregister(endOnFirstCall, context);  // from inside its own callback
}

TEST(Timer, CallbackMayDeregisterItself) {
    OneShot shot;
    ASSERT_EQ(timerRegister(endOnFirstCall, &shot, 3), TIMER_OK);
    EXPECT_TRUE(eventually([&] { return shot.calls.load() >= 1; }));
    // Ten intervals of 3 ms, enough for further calls to show.
    sleepMilliseconds(30);
    EXPECT_EQ(shot.calls.load(), 1);
}

void nothing(void*) {}

TEST(Timer, SlotsAndArgumentsAreChecked) {
    EXPECT_EQ(timerRegister(nullptr, nullptr, 5), TIMER_BAD_ARGUMENT);
    EXPECT_EQ(timerRegister(nothing, nullptr, 0), TIMER_BAD_ARGUMENT);
    // One context more than there are slots. Function and context together identify a
    // registration, so the distinct addresses make each one take a slot of its own.
    std::vector<int> contexts(TIMER_CALLBACK_SLOTS + 1);
    int registered = 0;
    for (int& c : contexts) {
        if (timerRegister(nothing, &c, 1000) == TIMER_OK) ++registered;
    }
    EXPECT_EQ(registered, TIMER_CALLBACK_SLOTS);
    EXPECT_EQ(timerRegister(nothing, &contexts.back(), 1000), TIMER_FULL);
    // The result is ignored, as the last context was refused and has nothing to deregister.
    for (int& c : contexts) (void)timerDeregister(nothing, &c);
    // The context refused before now fits, so deregistering does free the slots.
    EXPECT_EQ(timerRegister(nothing, &contexts.back(), 1000), TIMER_OK);
    EXPECT_EQ(timerDeregister(nothing, &contexts.back()), TIMER_OK);
}

// Filled in by probePriority() on its own thread and read after the join. The -1 values mark what
// has not been set.
struct PriorityProbe {
    int rc = -1;
    int policy = -1;
    int priority = -1;
};
// Runs on a thread of its own, so the raised priority ends with that thread and the test's thread
// keeps its own.
void probePriority(void* p) {
    auto* probe = static_cast<PriorityProbe*>(p);
    probe->rc = setCurrentThreadPriority(PRIORITY_TIME_CRITICAL, 7);
    sched_param param{};
    pthread_getschedparam(pthread_self(), &probe->policy, &param);
    probe->priority = param.sched_priority;
}

TEST(Threads, TimeCriticalIsFifoWhereAllowedElseAResultCode) {
    PriorityProbe probe;
    ThreadHandle thread;
    ASSERT_EQ(startThread(thread, probePriority, &probe, 16 * 1024), THREAD_OK);
    ASSERT_EQ(joinThread(thread), THREAD_OK);
    EXPECT_EQ(joinThread(thread), THREAD_FAILED);  // joined once only
    // Real-time scheduling needs a permission the machine may not give, so both outcomes pass.
    // What is checked is that the result code agrees with the policy in force.
    if (probe.rc == THREAD_OK) {
        EXPECT_EQ(probe.policy, SCHED_FIFO);
        EXPECT_EQ(probe.priority, realtimePriorityFor(7));
    } else {
        EXPECT_EQ(probe.rc, THREAD_NO_PERMISSION);
        EXPECT_EQ(probe.policy, SCHED_OTHER);
    }
    EXPECT_LT(realtimePriorityFor(5), realtimePriorityFor(7));
    EXPECT_LT(realtimePriorityFor(7), realtimePriorityFor(9));
    // Even the top level 31 stays within what the system allows for SCHED_FIFO.
    EXPECT_LE(realtimePriorityFor(31), sched_get_priority_max(SCHED_FIFO));
    EXPECT_EQ(setCurrentThreadPriority(PRIORITY_NORMAL, 0), THREAD_OK);
}

}  // namespace
}  // namespace vrl

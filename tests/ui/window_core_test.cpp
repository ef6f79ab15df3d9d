// The window core: registry, posted and sent messages across threads, timers, destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui/headless/headless_backend.h"
#include "ui/timers.h"
#include "ui/window.h"

namespace vrl {
namespace {

class WindowCore : public ::testing::Test {
protected:
    // The thread that runs SetUp becomes the window thread, so the test body may create windows
    // and pump messages itself.
    void SetUp() override {
        resetWindowLayer();
        installHeadlessBackend();
        initWindowThread();
    }
    void TearDown() override { resetWindowLayer(); }
};

// Filled by doublingProc and not emptied by the fixture, so a test that compares it clears it
// first.
std::vector<uint32_t> destroyed;

MResult doublingProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == WM_USER + 1) return mp1 * 2;
    if (msg == WM_DESTROY) destroyed.push_back(windowId(hwnd));
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// A notification of the program's own, with two parameter values.
constexpr uint32_t UM_REDRAW = WM_USER + 3;
constexpr MParam REDRAW_MEASURE = 0x04;
constexpr MParam REDRAW_ALL = 0xFF;

// A nonzero answer to WM_CREATE refuses the window; createWindow() then returns 0.
MResult refusingProc(Hwnd, uint32_t msg, MParam, MParam) { return msg == WM_CREATE ? 1 : 0; }

TEST_F(WindowCore, PostedMessagesArriveInOrderWhenPumped) {
    std::vector<RecordedMessage> got;
    Hwnd w = createRecorderWindow(&got);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(post(w, UM_REDRAW, REDRAW_MEASURE));
    EXPECT_TRUE(post(w, UM_REDRAW, REDRAW_ALL));
    // Posting only queues. The list is also empty because the recorder keeps no message from its
    // own creation.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(pumpMessages(), 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, UM_REDRAW);
    EXPECT_EQ(got[0].mp1, REDRAW_MEASURE);
    EXPECT_EQ(got[1].mp1, REDRAW_ALL);
}

TEST_F(WindowCore, PostToMissingWindowFails) {
    EXPECT_FALSE(post(0, UM_REDRAW));
    // No window exists yet in this test, so any handle value is a missing one.
    EXPECT_FALSE(post(0x7777, UM_REDRAW));
    std::vector<RecordedMessage> got;
    Hwnd w = createRecorderWindow(&got);
    post(w, WM_USER);
    destroyWindow(w);
    EXPECT_FALSE(isWindow(w));
    pumpMessages();  // the queued message to the dead window is dropped
    EXPECT_TRUE(got.empty());
}

TEST_F(WindowCore, SendRunsAtOnceOnWindowThreadAndBlocksElsewhere) {
    WindowSpec desc;
    desc.proc = doublingProc;
    Hwnd w = createWindow(desc);
    // No pump is needed here: the procedure runs inside the call and answers 21 * 2 = 42.
    EXPECT_EQ(send(w, WM_USER + 1, 21), 42u);

    std::atomic<bool> returned{false};
    MResult result = 0;
    std::thread other([&] {
        result = send(w, WM_USER + 1, 50);
        returned = true;
    });
    // The sender waits until the window thread dispatches.
    while (queuedMessages() == 0) std::this_thread::yield();
    // The queued entry is the other thread's send. Nothing has pumped since, so that thread must
    // still be waiting.
    EXPECT_FALSE(returned.load());
    while (!returned.load()) pumpMessages();
    // The join comes before result is read, as result is a plain variable written by the other
    // thread.
    other.join();
    EXPECT_EQ(result, 100u);
}

TEST_F(WindowCore, ManyThreadsPostWithoutLoss) {
    std::vector<RecordedMessage> got;
    Hwnd w = createRecorderWindow(&got);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([w, t] {
            for (int i = 0; i < 500; ++i) {
                while (!post(w, WM_USER, MParam(t), MParam(i))) std::this_thread::yield();
            }
        });
    }
    // Pumping begins only after all four threads have finished, so the queue holds 4 * 500 = 2000
    // messages at once.
    for (auto& th : threads) th.join();
    pumpMessages();
    ASSERT_EQ(got.size(), 2000u);
    // Indexed by thread number, which travels in mp1. Starting at -1 makes 0 the first value
    // expected; the order between different threads is left open.
    int lastSeen[4] = {-1, -1, -1, -1};
    for (auto& m : got) {  // each thread's messages keep their order
        EXPECT_EQ(int(m.mp2), lastSeen[m.mp1] + 1);
        lastSeen[m.mp1] = int(m.mp2);
    }
}

TEST_F(WindowCore, ChildrenFoundByIdAndDestroyedWithParent) {
    destroyed.clear();
    WindowSpec desc;
    desc.proc = doublingProc;
    desc.id = 1;
    Hwnd parent = createWindow(desc);
    desc.parent = parent;
    desc.id = 207;
    Hwnd child = createWindow(desc);
    EXPECT_EQ(windowFromId(parent, 207), child);
    EXPECT_EQ(windowFromId(parent, 206), 0u);
    EXPECT_EQ(windowParent(child), parent);
    EXPECT_EQ(windowOwner(child), parent);
    // Static storage keeps the slot's address valid after the test ends, and the registration
    // below runs once per process even when the test is repeated.
    static std::atomic<Hwnd> tracked{0};
    static std::atomic<Hwnd>* const slots[] = {&tracked};
    static const bool once = (trackWindowHandles(slots, 1), true);
    (void)once;
    tracked = parent;
    EXPECT_TRUE(destroyWindow(parent));
    EXPECT_FALSE(isWindow(child));
    EXPECT_EQ(tracked.load(), 0u);
    // The parent, id 1, gets WM_DESTROY before its child, id 207.
    EXPECT_EQ(destroyed, (std::vector<uint32_t>{1, 207}));
}

TEST_F(WindowCore, RefusedCreationLeavesNoWindow) {
    WindowSpec desc;
    desc.proc = refusingProc;
    EXPECT_EQ(createWindow(desc), 0u);
}

TEST_F(WindowCore, LoopEndsOnQuitAndTimersFire) {
    std::vector<RecordedMessage> got;
    Hwnd w = createRecorderWindow(&got);
    ASSERT_TRUE(startTimer(w, 3, 1));
    // The quit comes from another thread after 30 ms, which leaves the timer time to fire while
    // the loop runs.
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        postQuit(5);
    });
    EXPECT_EQ(runMessageLoop(), 5);
    quitter.join();
    bool sawTimer = false;
    // The number of ticks depends on scheduling, so one WM_TIMER with timer id 3 in mp1 is enough.
    for (auto& m : got) sawTimer |= (m.msg == WM_TIMER && m.mp1 == 3);
    EXPECT_TRUE(sawTimer);
}

}  // namespace
}  // namespace vrl

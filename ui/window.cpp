// The window registry, the message queue and the message loop.
#include "ui/window.h"

#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/backend.h"
#include "ui/control_defaults.h"
#include "ui/draw.h"
#include "ui/timers.h"

namespace vrl {

namespace {

// Handle slots of trackWindowHandles; filled before main runs or on the window thread.
constinit std::atomic<std::atomic<Hwnd>*> trackedHandles[MAX_TRACKED_HANDLES] = {};
// Raised before the slot pointer is stored, so a reader below the count can still find a null
// entry.
constinit std::atomic<int> trackedCount{0};

// Zeroes the slots that hold this handle; a handle of 0 zeroes every slot, which resetWindowLayer
// uses.
void clearTrackedHandles(Hwnd hwnd) {
    const int n = trackedCount.load();
    for (int i = 0; i < n; ++i) {
        std::atomic<Hwnd>* slot = trackedHandles[i].load();
        if (!slot) continue;
        Hwnd expected = hwnd;
        if (hwnd == 0) slot->store(0);
        else slot->compare_exchange_strong(expected, 0);
    }
}

// A send() from another thread waits on this (lives on the sender's stack).
struct SendWait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    MResult result = 0;
};

// For a post, wait is null. For a send from another thread it points into the sender's stack,
// which stays alive because the sender blocks until finishSend sets done.
struct QueuedMessage {
    Hwnd hwnd = 0;
    uint32_t msg = 0;
    MParam mp1 = 0;
    MParam mp2 = 0;
    SendWait* wait = nullptr;
};

// A bounded lock-free ring (many posting threads, the window thread takes): posting from a real-time
// thread never allocates, never locks and never waits. Each cell's sequence number says whose turn it
// is: `pos` free for the poster of position pos, `pos + 1` filled for the taker.
constexpr size_t QUEUE_CAPACITY = 4096;  // a power of two

struct Cell {
    std::atomic<size_t> sequence{0};
    QueuedMessage message;
};

struct Queue {
    Queue() {
        // Cell i starts out free for position i. Position 5 then takes its cell through 5 (free),
        // 6 (filled) and 4101 (taken, free for the next lap).
        for (size_t i = 0; i < QUEUE_CAPACITY; ++i) ring[i].sequence.store(i, std::memory_order_relaxed);
    }
    Cell ring[QUEUE_CAPACITY];
    // The alignment puts tail and head on separate cache lines, so posting threads and the taker
    // do not slow each other down.
    alignas(64) std::atomic<size_t> tail{0};  // next position to fill
    alignas(64) std::atomic<size_t> head{0};  // next position to take
    std::atomic<uint32_t> posted{0};          // advanced by every post; the window thread waits on it
    std::atomic<int> sleepers{0};             // the window thread waits (futex) while nonzero
    std::atomic<int> wakeFd{-1};
    std::mutex fdMutex;                       // creation of wakeFd (window thread)
};

Queue& queue() {
    static Queue q;
    return q;
}

// Handles start above HWND_DESKTOP and only count up, so a stale handle does not come to mean a
// newer window. Records are held by pointer, so their addresses stay fixed until they are erased.
struct Registry {
    std::mutex mutex;  // guards the map; records themselves are window-thread data
    std::map<Hwnd, std::unique_ptr<WindowRecord>> windows;
    Hwnd next = 0x100;
    std::thread::id windowThread;
    bool haveThread = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The innermost loop is last. The frames belong to the callers that run the loops.
std::vector<LoopFrame*> loops;  // window thread
bool quitRequested = false;
int quitCode = 0;

long futex(std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout) {
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, timeout, nullptr, 0);
}

// Claims a position by advancing tail, writes the cell, then publishes it through the sequence
// number. Returns false at once when the ring is full.
bool pushMessage(const QueuedMessage& m) {
    Queue& q = queue();
    size_t pos = q.tail.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;) {
        cell = &q.ring[pos & (QUEUE_CAPACITY - 1)];
        const size_t seq = cell->sequence.load(std::memory_order_acquire);
        // Negative means the cell still holds a message from the previous lap: position 4096 maps
        // to cell 0, and if that still has sequence 1 the ring is full. Positive means another
        // poster took this position, so tail is read again.
        const intptr_t turn = intptr_t(seq) - intptr_t(pos);
        if (turn == 0) {
            // On failure the exchange loads the current tail into pos, and the loop looks at that
            // cell instead.
            if (q.tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (turn < 0) {
            return false;  // full
        } else {
            pos = q.tail.load(std::memory_order_relaxed);
        }
    }
    cell->message = m;
    // The release store pairs with the acquire load in popMessage, so the taker sees the whole
    // message once it sees the number.
    cell->sequence.store(pos + 1, std::memory_order_release);
    // The count must advance before sleepers is read. waitForMessage raises sleepers before it
    // reads the count, so either this thread sees the sleeper or the sleeper sees the new count.
    q.posted.fetch_add(1, std::memory_order_seq_cst);
    if (q.sleepers.load(std::memory_order_seq_cst) != 0) (void)futex(q.posted, FUTEX_WAKE_PRIVATE, 1, nullptr);
    const int fd = q.wakeFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        uint64_t one = 1;
        // The result can be ignored: the descriptor does not block, and a counter too full to add
        // to is already readable.
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
    return true;
}

// Takes the oldest message by advancing head. Messages come out in the order their positions were
// claimed, so a cell still being written holds back filled cells behind it.
bool popMessage(QueuedMessage& m) {
    Queue& q = queue();
    size_t pos = q.head.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;) {
        cell = &q.ring[pos & (QUEUE_CAPACITY - 1)];
        const size_t seq = cell->sequence.load(std::memory_order_acquire);
        const intptr_t turn = intptr_t(seq) - intptr_t(pos + 1);
        if (turn == 0) {
            if (q.head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (turn < 0) {
            return false;  // empty, or the poster of this cell is still writing it
        } else {
            pos = q.head.load(std::memory_order_relaxed);
        }
    }
    m = cell->message;
    // Frees the cell for the poster one lap later. The message must be copied out first, since
    // that poster may overwrite it immediately.
    cell->sequence.store(pos + QUEUE_CAPACITY, std::memory_order_release);
    return true;
}

// True when a message is waiting (or being written by its poster).
bool queueFilled(const Queue& q) {
    return q.tail.load(std::memory_order_acquire) != q.head.load(std::memory_order_acquire);
}

// Notifies while holding the lock: the waiting sender owns this object and destroys it on return,
// so it must not get past its wait before notify_one is finished.
void finishSend(SendWait* wait, MResult result) {
    std::lock_guard<std::mutex> lock(wait->mutex);
    wait->result = result;
    wait->done = true;
    wait->cv.notify_one();
}

// The done flag is set before the backend is told, and frames already marked are skipped, so a
// loop ended by endModalLoop is not ended twice.
void endAllLoops() {
    for (LoopFrame* f : loops) {
        if (!f->done) {
            f->done = true;
            uiBackend().endLoop(*f);
        }
    }
}

// The window gets WM_DESTROY before its children do, while its record still exists. Procedures run
// in between and may destroy windows themselves, so the record is looked up again after each such
// step instead of keeping the old pointer.
void destroyTree(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return;
    callWindowProc(hwnd, WM_DESTROY, 0, 0);
    killWindowTimers(hwnd);
    rec = windowRecord(hwnd);
    if (!rec) return;
    // A copy, because each child removes itself from the parent's list as it is destroyed.
    std::vector<Hwnd> kids = rec->children;
    for (Hwnd k : kids) destroyTree(k);
    rec = windowRecord(hwnd);
    if (!rec) return;
    uiBackend().destroyed(*rec);
    if (WindowRecord* parent = windowRecord(rec->parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    clearTrackedHandles(hwnd);
    // Declared outside the locked block so that the record is freed after the registry mutex is
    // released.
    std::unique_ptr<WindowRecord> dead;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.windows.find(hwnd);
        if (it != r.windows.end()) {
            dead = std::move(it->second);
            r.windows.erase(it);
        }
    }
}

}  // namespace

// The lock covers only the lookup. The pointer is good until the window is destroyed, so look it
// up again after calling a window procedure. Do not call this with the registry mutex held, as
// that mutex is not recursive.
WindowRecord* windowRecord(Hwnd hwnd) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second.get();
}

void initWindowThread() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.windowThread = std::this_thread::get_id();
    r.haveThread = true;
}

bool onWindowThread() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Until a window thread is recorded, any thread counts as it.
    return !r.haveThread || r.windowThread == std::this_thread::get_id();
}

bool isWindow(Hwnd hwnd) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.windows.count(hwnd) != 0;
}

bool post(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (!isWindow(hwnd)) return false;
    return pushMessage({hwnd, msg, mp1, mp2, nullptr});
}

// Skips the registry check and so its mutex. A handle without a window is accepted here and the
// message is dropped in dispatchOneMessage.
bool postAnyThread(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    return hwnd != 0 && pushMessage({hwnd, msg, mp1, mp2, nullptr});
}

// On the window thread this calls the procedure directly, ahead of anything queued. From another
// thread it queues the message and blocks without a timeout, so the window thread must keep
// dispatching. A result of 0 can also mean a missing window or a full queue.
MResult send(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (!isWindow(hwnd)) return 0;
    if (onWindowThread()) return callWindowProc(hwnd, msg, mp1, mp2);
    SendWait wait;
    if (!pushMessage({hwnd, msg, mp1, mp2, &wait})) return 0;
    std::unique_lock<std::mutex> lock(wait.mutex);
    // The predicate covers a result that arrives before the wait begins, as well as spurious
    // wakeups.
    wait.cv.wait(lock, [&] { return wait.done; });
    return wait.result;
}

MResult callWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return 0;
    // Cleared before the call, so a flag set again during painting is kept.
    if (msg == WM_PAINT) rec->paintQueued = false;
    WindowProc proc = rec->proc ? rec->proc : defWindowProc;
    return proc(hwnd, msg, mp1, mp2);
}

bool dispatchOneMessage() {
    QueuedMessage m;
    if (!popMessage(m)) return false;
    // Checked before the window lookup, because HWND_DESKTOP has no record of its own and the
    // message would be dropped.
    if (m.msg == WM_QUIT && m.hwnd == HWND_DESKTOP) {
        quitRequested = true;
        quitCode = int(m.mp1);
        endAllLoops();
        return true;
    }
    // The window may have been destroyed since the message was queued. The sender must still be
    // released, so it gets 0.
    MResult result = isWindow(m.hwnd) ? callWindowProc(m.hwnd, m.msg, m.mp1, m.mp2) : 0;
    if (m.wait) finishSend(m.wait, result);
    return true;
}

// Sleeps until a post or for ms milliseconds; a negative value waits without limit. It can return
// early with nothing queued, so callers must look at the queue again.
void waitForMessage(int32_t ms) {
    Queue& q = queue();
    // A post after the look at the queue changes `posted`, and the futex wait then returns at once.
    q.sleepers.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t seen = q.posted.load(std::memory_order_seq_cst);
    if (!queueFilled(q)) {
        // For example, 1500 ms becomes 1 second and 500000000 nanoseconds.
        timespec timeout{ms / 1000, long(ms % 1000) * 1000000L};
        (void)futex(q.posted, FUTEX_WAIT_PRIVATE, seen, ms < 0 ? nullptr : &timeout);
    }
    q.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

// A snapshot that other threads may outdate at once; it also counts messages still being written.
size_t queuedMessages() {
    const Queue& q = queue();
    const size_t head = q.head.load(std::memory_order_acquire);
    const size_t tail = q.tail.load(std::memory_order_acquire);
    return tail > head ? tail - head : 0;
}

// The descriptor is created on first use. Posts made before that did not signal it, so check the
// queue once after obtaining it.
int queueWakeFd() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.fdMutex);
    if (q.wakeFd.load() < 0) q.wakeFd.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), std::memory_order_release);
    return q.wakeFd.load();
}

// One read resets the counter however many posts raised it. Drain before emptying the queue: done
// afterwards, it could swallow the signal of a message that has just arrived.
void drainQueueWakeFd() {
    uint64_t n = 0;
    const int fd = queue().wakeFd.load(std::memory_order_acquire);
    if (fd >= 0) [[maybe_unused]] ssize_t r = ::read(fd, &n, sizeof n);
}

// Returns the number of messages dispatched, not counting timers fired.
size_t pumpMessages() {
    size_t n = 0;
    fireDueTimers();
    // Messages posted while dispatching are handled too; the bound keeps a self-reposting window from hanging.
    while (n < 100000 && dispatchOneMessage()) ++n;
    return n;
}

// Goes straight to the queue because post would refuse HWND_DESKTOP, which is not a registered
// window. Messages queued earlier are still handled first.
void postQuit(int code) { pushMessage({HWND_DESKTOP, WM_QUIT, MParam(code), 0, nullptr}); }

// If a quit was already taken from the queue, this returns its code without entering the backend.
// That state lasts until resetWindowLayer.
int runMessageLoop() {
    if (!quitRequested) {
        LoopFrame frame;
        loops.push_back(&frame);
        uiBackend().runLoop(frame);
        loops.pop_back();
    }
    int code = quitCode;
    return code;
}

void runModalLoop(LoopFrame& frame) {
    if (quitRequested) return;
    loops.push_back(&frame);
    uiBackend().runLoop(frame);
    // Removed by address, not by position, so nothing happens if the frame has already left the
    // list.
    loops.erase(std::remove(loops.begin(), loops.end(), &frame), loops.end());
}

void endModalLoop(LoopFrame& frame) {
    if (frame.done) return;
    frame.done = true;
    uiBackend().endLoop(frame);
}

bool quitPending() { return quitRequested; }

// The record is registered, linked to its parent and announced to the backend before WM_CREATE is
// sent, so the procedure can already use its own handle and create children.
Hwnd createWindow(const WindowSpec& desc) {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Without an earlier initWindowThread, the first thread to create a window becomes the
        // window thread.
        if (!r.haveThread) {
            r.windowThread = std::this_thread::get_id();
            r.haveThread = true;
        }
    }
    auto rec = std::make_unique<WindowRecord>();
    rec->wclass = desc.wclass;
    rec->proc = desc.proc;
    rec->parent = desc.parent ? desc.parent : HWND_DESKTOP;
    rec->owner = desc.owner ? desc.owner : rec->parent;
    rec->id = desc.id;
    rec->style = desc.style;
    rec->text = desc.text ? desc.text : "";
    rec->pos = {desc.x, desc.y, desc.cx, desc.cy};
    rec->visible = (desc.style & WS_VISIBLE) != 0;
    rec->enabled = (desc.style & WS_DISABLED) == 0;
    if (desc.wclass == WindowClass::Entry) rec->control.textLimit = 32;
    if (desc.wclass == WindowClass::ListBox) rec->control.itemLimit = defaultListItemLimit();
    // Kept because rec is moved into the map below; the move does not change the record's address.
    WindowRecord* raw = rec.get();
    Hwnd hwnd;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        hwnd = r.next++;
        rec->hwnd = hwnd;
        r.windows[hwnd] = std::move(rec);
    }
    if (WindowRecord* parent = windowRecord(raw->parent)) parent->children.push_back(hwnd);
    uiBackend().created(*raw);
    // A nonzero result refuses the window, which is then torn down the usual way, including
    // WM_DESTROY, and the caller gets 0.
    if (callWindowProc(hwnd, WM_CREATE, 0, desc.createParam) != 0) {
        destroyTree(hwnd);
        return 0;
    }
    return hwnd;
}

bool destroyWindow(Hwnd hwnd) {
    if (!isWindow(hwnd)) return false;
    destroyTree(hwnd);
    return true;
}

// Searches direct children only and returns the first match if ids repeat. HWND_DESKTOP has no
// record, so top-level windows cannot be found this way.
Hwnd windowFromId(Hwnd parent, uint16_t id) {
    WindowRecord* p = windowRecord(parent);
    if (!p) return 0;
    for (Hwnd k : p->children) {
        WindowRecord* c = windowRecord(k);
        if (c && c->id == id) return k;
    }
    return 0;
}

uint16_t windowId(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? rec->id : 0;
}

Hwnd windowParent(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? rec->parent : 0;
}

Hwnd windowOwner(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? rec->owner : 0;
}

WindowClass windowClass(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    // An unknown handle reads as Client, which defWindowProc does not pass on to controlProc.
    return rec ? rec->wclass : WindowClass::Client;
}

// There are four values, index 0 to 3. Other indexes and unknown windows are ignored here and read
// as 0 in windowData.
void setWindowData(Hwnd hwnd, int index, uintptr_t value) {
    WindowRecord* rec = windowRecord(hwnd);
    if (rec && index >= 0 && index < 4) rec->data[index] = value;
}

uintptr_t windowData(Hwnd hwnd, int index) {
    WindowRecord* rec = windowRecord(hwnd);
    return (rec && index >= 0 && index < 4) ? rec->data[index] : 0;
}

// Every class other than Frame, Client and Dialog is handled by controlProc.
MResult defWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    WindowClass c = windowClass(hwnd);
    if (c != WindowClass::Frame && c != WindowClass::Client && c != WindowClass::Dialog) {
        return controlProc(hwnd, msg, mp1, mp2);
    }
    switch (msg) {
    case WM_CLOSE:
        // The default for closing is to end the message loops with code 0; the window itself is
        // not destroyed here.
        postQuit(0);
        return 0;
    case WM_PAINT: {
        Ps ps = beginPaint(hwnd);
        endPaint(ps);
        return 0;
    }
    default:
        return 0;
    }
}

void trackWindowHandles(std::atomic<Hwnd>* const* slots, int count) {
    for (int i = 0; i < count; ++i) {
        // Reserves an index atomically, so two callers cannot get the same entry.
        const int at = trackedCount.fetch_add(1);
        if (at >= MAX_TRACKED_HANDLES) {
            trackedCount.store(MAX_TRACKED_HANDLES);
            std::abort();  // a fixed table: more slots are a programming error
        }
        trackedHandles[at].store(slots[i]);
    }
}

// Windows go first, while timers and the queue still work for their WM_DESTROY handlers. Whatever
// those handlers post or start is then discarded with the rest.
void resetWindowLayer() {
    std::vector<Hwnd> tops;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& [h, rec] : r.windows) {
            // Collects only the roots, since destroyTree reaches the children. It takes the same
            // mutex and changes the map, so it cannot run inside this loop.
            if (rec->parent == HWND_DESKTOP || r.windows.count(rec->parent) == 0) tops.push_back(h);
        }
    }
    for (Hwnd h : tops) destroyTree(h);
    QueuedMessage m;
    while (popMessage(m)) {
        // Threads blocked in send are released with 0; otherwise they would wait forever.
        if (m.wait) finishSend(m.wait, 0);
    }
    killAllTimers();
    loops.clear();
    quitRequested = false;
    quitCode = 0;
    clearTrackedHandles(0);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The next thread to create a window or call initWindowThread becomes the window thread. The
    // handle counter is not reset, so old handles stay unused.
    r.haveThread = false;
}

}  // namespace vrl

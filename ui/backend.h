// The toolkit behind the window layer: headless (plain data) or Qt. All calls on the window thread.
#pragma once

#include <cstdint>
#include <string>

#include "ui/window_record.h"

namespace vrl {

struct DrawOp;
struct FontMetrics;

// What changed in a record (bits of UiBackend::changed).
constexpr uint32_t CHANGED_TEXT = 0x01;
constexpr uint32_t CHANGED_POS = 0x02;
constexpr uint32_t CHANGED_VISIBLE = 0x04;
constexpr uint32_t CHANGED_ENABLED = 0x08;
constexpr uint32_t CHANGED_CONTROL = 0x10;
constexpr uint32_t CHANGED_MENU = 0x20;
constexpr uint32_t CHANGED_ZORDER = 0x40;
constexpr uint32_t CHANGED_FOCUS = 0x80;
constexpr uint32_t CHANGED_ACCESSIBLE = 0x100;

// One nested message loop (the main loop or a modal dialog's).
struct LoopFrame {
    bool done = false;
    void* native = nullptr;
};

class UiBackend {
public:
    virtual ~UiBackend() = default;
    virtual void created(WindowRecord&) {}
    virtual void destroyed(WindowRecord&) {}
    virtual void changed(WindowRecord&, uint32_t /*what*/) {}
    virtual void draw(WindowRecord&, const DrawOp&) {}
    // Drawing of a presentation space ended: show it.
    virtual void flush(WindowRecord&) {}
    // Runs messages until frame.done; endLoop makes it return.
    virtual void runLoop(LoopFrame& frame) = 0;
    virtual void endLoop(LoopFrame& frame) = 0;
    // The earliest timer changed (ms from now, -1 none).
    virtual void timersChanged(int32_t /*dueInMs*/) {}
    virtual FontMetrics fontMetrics(bool displayFont);
    virtual WindowPos screenSize() { return {0, 0, 1280, 1024}; }
    virtual void setWaitPointer(bool /*on*/) {}
    virtual void showHelp(uint16_t /*panel*/) {}
    virtual void beep() {}
    // A modal dialog is about to run its loop (the headless backend answers it from the test's script).
    virtual void modalStarted(Hwnd /*dialog*/, uint16_t /*templateId*/) {}
};

// The backend in use (headless until another is installed).
UiBackend& uiBackend();
void setUiBackend(UiBackend* backend);

// Core services for the backends.
// Dispatches one queued message or due timer; false when there was none.
bool dispatchOneMessage();
// Waits up to ms for a message (headless loop).
void waitForMessage(int32_t ms);
// Fires due timers; returns ms until the next one (-1 none).
int32_t fireDueTimers();
// File descriptor that becomes readable when messages are queued (Qt socket notifier).
int queueWakeFd();
void drainQueueWakeFd();
// Runs a nested loop until endModalLoop (or the quit message); window thread.
void runModalLoop(LoopFrame& frame);
void endModalLoop(LoopFrame& frame);
bool quitPending();
// Runs the procedure of a window with a message at once (window thread).
MResult callWindowProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

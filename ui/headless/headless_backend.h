// The headless window backend: controls as plain data, drawing recorded as operations.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/backend.h"
#include "ui/draw.h"

namespace vrl {

// A message a recorder window received.
struct RecordedMessage {
    Hwnd hwnd = 0;
    uint32_t msg = 0;
    MParam mp1 = 0;
    MParam mp2 = 0;
};

class HeadlessBackend : public UiBackend {
public:
    void draw(WindowRecord& rec, const DrawOp& op) override;
    void destroyed(WindowRecord& rec) override;
    void runLoop(LoopFrame& frame) override;
    void endLoop(LoopFrame&) override {}
    FontMetrics fontMetrics(bool displayFont) override;
    WindowPos screenSize() override { return screen; }
    void setWaitPointer(bool on) override { waitPointer = on; }
    void showHelp(uint16_t panel) override { helpPanels.push_back(panel); }
    void modalStarted(Hwnd dialog, uint16_t templateId) override;

    std::vector<DrawOp>& ops(Hwnd hwnd);
    void clearOps();

    WindowPos screen{0, 0, 1280, 1024};
    FontMetrics metrics{8, 16, 8, 4};
    FontMetrics displayMetrics{8, 16, 8, 4};
    bool waitPointer = false;
    std::vector<uint16_t> helpPanels;
    std::vector<uint16_t> modalsRun;  // template ids of the modal dialogs run
    // Called with the dialog when a modal dialog starts (answers it); a dialog still open after it gets Cancel.
    std::function<void(Hwnd dialog, uint16_t templateId)> modalScript;

private:
    struct Log {
        Hwnd hwnd;
        std::vector<DrawOp> ops;
    };
    std::vector<Log> logs;
};

// Installs the headless backend (once) and returns it.
HeadlessBackend& installHeadlessBackend();

// A window that records every message it receives, for tests of posted notifications.
Hwnd createRecorderWindow(std::vector<RecordedMessage>* into);

}  // namespace vrl

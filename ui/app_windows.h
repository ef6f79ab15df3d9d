// The program's windows that the engine's threads notify (post to); 0 while a window is not open.
#pragma once

#include <atomic>

#include "ui/types.h"

namespace vrl {

// The window thread sets a handle when it opens the window; the window layer clears it when the
// window is destroyed. Any thread, real-time ones included, may read them.
struct AppWindows {
    std::atomic<Hwnd> frame{0};          // main frame window
    std::atomic<Hwnd> main{0};           // main client window (owner of most message boxes)
    std::atomic<Hwnd> controlPanel{0};   // 1200
    std::atomic<Hwnd> preferences{0};    // 1400
    std::atomic<Hwnd> sysex{0};          // SysEx dialog
    std::atomic<Hwnd> songEditor{0};     // song editor window
    std::atomic<Hwnd> recordStandby{0};  // record standby dialog
    std::atomic<Hwnd> trace{0};          // data trace dialog 2000
    std::atomic<Hwnd> jumbo{0};          // jumbo measure display 3200
    std::atomic<Hwnd> remote{0};         // remote control setup dialog
};
extern AppWindows appWindows;

// Sets every handle to 0.
void clearAppWindows();

}  // namespace vrl

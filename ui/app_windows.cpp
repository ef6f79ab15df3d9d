/*
 * Defines the shared window handles and registers their addresses with the window layer during
 * static initialisation; clearing walks the same list.
 */
#include "ui/app_windows.h"

#include "ui/window.h"

namespace vrl {

AppWindows appWindows;

namespace {

// A handle added to AppWindows must be listed here too, or it is neither tracked nor cleared.
std::atomic<Hwnd>* const handles[] = {&appWindows.frame,         &appWindows.main,    &appWindows.controlPanel,
                                      &appWindows.preferences,   &appWindows.sysex,   &appWindows.songEditor,
                                      &appWindows.recordStandby, &appWindows.trace,   &appWindows.jumbo,
                                      &appWindows.remote};

// The window layer clears a handle when its window goes.
const bool tracked = (trackWindowHandles(handles, static_cast<int>(std::size(handles))), true);

}  // namespace

void clearAppWindows() {
    for (std::atomic<Hwnd>* h : handles) h->store(0);
}

}  // namespace vrl

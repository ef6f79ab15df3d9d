// The main window's state and layout, which the display code draws from (window thread).
#pragma once

#include <cstdint>

#include "ui/geometry.h"
#include "ui/types.h"

namespace vrl {

// The track table and box layout of the last resize.
struct TableGeometry {
    int32_t width = 0, height = 0;     // client W and H
    int32_t usableWidth = 0;           // W'
    int32_t top = 0;                   // H', the table's top line
    int32_t bottom = 0;                // H' - 17 p
    int32_t pitch = 0;                 // p = md + lh
    int32_t charWidth = 0, lineHeight = 0, emInc = 0, maxDescender = 0;
    int32_t x[6] = {};                 // column edges x0 to x5
    Rect chCell[16], indexCell[16], nameCell[16];
    Rect display;                      // right of the button bar
    Rect beatBox, tempoBox, measureBox;  // already shrunk by md
    Rect lampRect;
    int32_t buttonWidth = 0, buttonHeight = 0;
};

// Main window state (window thread).
struct MainWindowState {
    Hwnd frame = 0;
    Hwnd client = 0;
    bool helpInstance = false;
    Hwnd buttons[8] = {};
    TableGeometry geometry;
    bool lampBitmapsLoaded = false;
    bool startupComplete = false;
    bool jumboShown = false;
    int currentTrack = 0;  // the track of the last double click (dialogs 1800, 1900, 3300)
};
extern MainWindowState mainWindow;

// Hooks of the editors and dialogs above the main window (null while none is set).
struct ShellHooks {
    uint16_t (*openEditors)() = nullptr;          // tracks with an open Track Event Editor
    bool (*editorsUnsaved)() = nullptr;           // an editor holds unsaved changes
    void (*openTrackEditor)(int track, int32_t start, int32_t end, Hwnd owner) = nullptr;
    void (*trackDialog)(uint16_t dialogId, int track) = nullptr;  // 1800, 1900, 3300
};
extern ShellHooks shellHooks;

}  // namespace vrl

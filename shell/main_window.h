// The main window: its client procedure, geometry, commands and the state the editors and dialogs read.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/draw.h"
#include "ui/geometry.h"
#include "shell/main_state.h"
#include "ui/window.h"

namespace vrl {

// The geometry of a client of W × H with the given font measures.
TableGeometry computeGeometry(int32_t width, int32_t height, const FontMetrics& fm);

// Columns of a hit test.
enum class TableColumn : uint8_t { None, Number, Size, Content, Channel, Index, Name };
struct TableHit {
    int track = -1;  // 0 to 15, -1 outside the rows
    TableColumn column = TableColumn::None;
};
// Which track row and column a double click at p falls on (edges included, Ch before Index).
TableHit hitTestTable(const TableGeometry& g, Point p);

// A command's handler: runs on the window thread with the main client.
using CommandHandler = void (*)(Hwnd client, uint16_t command, MParam mp2);
// The handler of a menu, accelerator or button command; null when the command has none.
CommandHandler commandHandler(uint16_t command);
// Adds or replaces a handler (a dialog's or an editor's). Enables the menu item when the window exists.
void setCommandHandler(uint16_t command, CommandHandler handler);

// The one open instance of a modeless dialog, by template id (0 when none is open).
Hwnd commandWindow(uint16_t dialogId);
void setCommandWindow(uint16_t dialogId, Hwnd hwnd);
// Enables the menu items that have a handler and disables the rest.
struct MenuItemTemplate;
void enableBuiltCommands(Hwnd frame, const std::vector<MenuItemTemplate>& items);

// The client window procedure.
MResult WndProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

struct WindowPosition;
// A window's place and size as its settings block keeps them (x, y, cx, cy), and back.
void keepWindowPos(WindowPosition& saved, const WindowPos& pos);
WindowPos keptWindowPos(const WindowPosition& saved);
// Creates, places and shows the main frame (title from string 13); 0 after the failure box.
[[nodiscard]] int createMainWindow(int* exitCode);

// The question asked before closing or clearing when there is unsaved work.
bool unsavedWork();

}  // namespace vrl

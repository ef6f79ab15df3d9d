// Menus with check marks and disabled items, accelerator tables and frame windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/window.h"

namespace vrl {

// One item of a menu template; a submenu has children; a separator has id 0 and no text.
struct MenuItemTemplate {
    uint16_t id = 0;
    const char* text = "";     // "~" marks the mnemonic
    uint16_t flags = 0;        // MIA_*
    std::vector<MenuItemTemplate> items;
};

constexpr uint16_t MIA_CHECKED = 0x2000;
constexpr uint16_t MIA_DISABLED = 0x4000;
constexpr uint16_t MIS_SEPARATOR = 0x0004;

struct MenuItem {
    uint16_t id = 0;
    std::string text;
    bool separator = false;
    bool checked = false;
    bool disabled = false;
    std::vector<MenuItem> items;
};

struct MenuModel {
    std::vector<MenuItem> bar;
};

// Accelerator table entries: a character key (lower case) or a virtual key, and the command it sends.
struct Accelerator {
    uint16_t character = 0;
    uint16_t virtualKey = 0;
    uint16_t command = 0;
};

// Frame creation flags.
constexpr uint32_t FCF_TITLEBAR = 0x0001;
constexpr uint32_t FCF_SYSMENU = 0x0002;
constexpr uint32_t FCF_MENU = 0x0004;
constexpr uint32_t FCF_SIZEBORDER = 0x0008;
constexpr uint32_t FCF_MINMAX = 0x0030;
constexpr uint32_t FCF_VERTSCROLL = 0x0040;
constexpr uint32_t FCF_HORZSCROLL = 0x0080;
constexpr uint32_t FCF_SHELLPOSITION = 0x0400;
constexpr uint32_t FCF_ICON = 0x4000;
constexpr uint32_t FCF_ACCELTABLE = 0x8000;

// Frame control ids.
constexpr uint16_t FID_CLIENT = 0x8008;
constexpr uint16_t FID_MENU = 0x8005;
constexpr uint16_t FID_VERTSCROLL = 0x8006;
constexpr uint16_t FID_HORZSCROLL = 0x8007;

struct FrameSpec {
    uint32_t flags = 0;
    uint16_t resourceId = 0;       // menu and accelerator table
    const char* title = "";
    WindowProc clientProc = nullptr;
    WindowPos pos;                 // cx = 0: the window layer chooses
};

// Creates a frame and its client (the client gets WM_CREATE then WM_SIZE); the client handle goes to *client.
Hwnd createFrame(const FrameSpec& desc, Hwnd* client);
Hwnd frameOf(Hwnd window);
Hwnd clientOf(Hwnd frame);

// Check mark and enable state of a menu item of a frame's menu (submenus included); false when not found.
bool setMenuItemChecked(Hwnd frame, uint16_t id, bool checked);
bool setMenuItemEnabled(Hwnd frame, uint16_t id, bool enabled);
bool menuItemChecked(Hwnd frame, uint16_t id);
bool menuItemEnabled(Hwnd frame, uint16_t id);
const MenuItem* findMenuItem(const MenuModel& menu, uint16_t id);
MenuModel menuFromTemplate(const std::vector<MenuItemTemplate>& items);

// The command of a key in an accelerator table, 0 when none.
uint16_t acceleratorCommand(const std::vector<Accelerator>& table, uint16_t character, uint16_t virtualKey);

// A bitmap: width × height pixels, 0xAARRGGBB, rows from the top.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Resource lookup the window layer and its backends use (filled by the resources library).
struct ResourceTables {
    const std::vector<MenuItemTemplate>* (*menu)(uint16_t id) = nullptr;
    const std::vector<Accelerator>* (*accelerators)(uint16_t id) = nullptr;
    const struct DialogTemplate* (*dialog)(uint16_t id) = nullptr;
    const Bitmap* (*bitmap)(uint16_t id) = nullptr;          // null when there is none
    std::string (*helpPage)(uint16_t panel) = nullptr;       // HTML; empty when there is none
    uint16_t (*helpPanel)(const std::string& name) = nullptr;  // a page's link target; 0 unknown
    uint16_t programIcon = 0;                                // bitmap id on every window; 0 none
};
void setResourceTables(const ResourceTables& tables);
const ResourceTables& resourceTables();

}  // namespace vrl

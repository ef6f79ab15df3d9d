// Frame windows with their menu and accelerator table; menu item state.
#include "ui/menu.h"

#include <memory>

#include "ui/backend.h"

namespace vrl {

namespace {

// Builds frame windows with their scroll bars, client and menu, and reads or changes the state of
// menu items. createFrame finds the menu template through the shared resource tables, so these
// must be set before a frame with a menu is created. Each frame gets its own copy of the template,
// and state changes touch only that copy before the backend is told with CHANGED_MENU. Commands,
// keys, scrolling and close requests that reach the frame are passed on to its client.
ResourceTables tables;

// Searches depth first, testing an item before its submenu, so the first match in menu order wins
// when an id occurs twice. The pointer refers into the vectors and is valid only while they are
// not changed.
MenuItem* findItem(std::vector<MenuItem>& items, uint16_t id) {
    for (MenuItem& m : items) {
        if (!m.separator && m.id == id) return &m;
        if (MenuItem* sub = findItem(m.items, id)) return sub;
    }
    return nullptr;
}

const MenuItem* findItemConst(const std::vector<MenuItem>& items, uint16_t id) {
    for (const MenuItem& m : items) {
        if (!m.separator && m.id == id) return &m;
        if (const MenuItem* sub = findItemConst(m.items, id)) return sub;
    }
    return nullptr;
}

std::vector<MenuItem> convert(const std::vector<MenuItemTemplate>& items) {
    std::vector<MenuItem> out;
    for (const MenuItemTemplate& t : items) {
        MenuItem m;
        m.id = t.id;
        // A null text becomes an empty one, as a std::string must not be built from a null
        // pointer.
        m.text = t.text ? t.text : "";
        m.separator = (t.flags & MIS_SEPARATOR) != 0;
        m.checked = (t.flags & MIA_CHECKED) != 0;
        m.disabled = (t.flags & MIA_DISABLED) != 0;
        m.items = convert(t.items);
        out.push_back(std::move(m));
    }
    return out;
}

// Menus live as long as their frame.
MResult frameProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    WindowRecord* rec = windowRecord(hwnd);
    if (msg == WM_DESTROY && rec) {
        delete rec->menu;
        // Cleared so that a later item lookup on this record finds no menu instead of freed
        // memory.
        rec->menu = nullptr;
        return 0;
    }
    // Until createFrame has attached the client, these messages get the default handling.
    // Afterwards the client's answer is returned as the frame's own.
    if ((msg == WM_COMMAND || msg == WM_CLOSE || msg == WM_CHAR || msg == WM_MOVE || msg == WM_HELP ||
         msg == WM_VSCROLL || msg == WM_HSCROLL) &&
        rec && rec->client) {
        return send(rec->client, msg, mp1, mp2);
    }
    return defWindowProc(hwnd, msg, mp1, mp2);
}

// Accepts the frame or a window inside it, since frameOf climbs to the enclosing frame; null when
// there is no menu or no such item.
MenuItem* menuItem(Hwnd frame, uint16_t id) {
    WindowRecord* rec = windowRecord(frameOf(frame));
    return (rec && rec->menu) ? findItem(rec->menu->bar, id) : nullptr;
}

}  // namespace

void setResourceTables(const ResourceTables& t) { tables = t; }
const ResourceTables& resourceTables() { return tables; }

MenuModel menuFromTemplate(const std::vector<MenuItemTemplate>& items) { return MenuModel{convert(items)}; }

const MenuItem* findMenuItem(const MenuModel& menu, uint16_t id) { return findItemConst(menu.bar, id); }

// Returns 0 when the frame or its client cannot be created, and then leaves *client unwritten.
Hwnd createFrame(const FrameSpec& desc, Hwnd* client) {
    WindowSpec fs;
    fs.wclass = WindowClass::Frame;
    fs.proc = frameProc;
    fs.parent = HWND_DESKTOP;
    fs.style = FS_SIZEBORDER | ((desc.flags & FCF_MENU) ? FS_MENU : 0) |
               ((desc.flags & (FCF_VERTSCROLL | FCF_HORZSCROLL)) ? FS_SCROLLBARS : 0);
    fs.text = desc.title;
    fs.id = desc.resourceId;
    fs.x = desc.pos.x;
    fs.y = desc.pos.y;
    fs.cx = desc.pos.cx;
    fs.cy = desc.pos.cy;
    Hwnd frame = createWindow(fs);
    WindowRecord* f = windowRecord(frame);
    if (!f) return 0;
    if ((desc.flags & FCF_MENU) && tables.menu) {
        // An id without a template leaves the frame without a menu, which is no error. The frame
        // owns the new model, and frameProc deletes it on WM_DESTROY.
        if (const auto* t = tables.menu(desc.resourceId)) f->menu = new MenuModel(menuFromTemplate(*t));
    }
    if (desc.flags & FCF_ACCELTABLE) f->accelTable = desc.resourceId;
    uiBackend().changed(*f, CHANGED_MENU);
    if (desc.flags & FCF_VERTSCROLL) {
        WindowSpec sb;
        sb.wclass = WindowClass::ScrollBar;
        sb.parent = frame;
        sb.id = FID_VERTSCROLL;
        sb.style = WS_VISIBLE | SBS_VERT;
        createWindow(sb);
    }
    if (desc.flags & FCF_HORZSCROLL) {
        WindowSpec sb;
        sb.wclass = WindowClass::ScrollBar;
        sb.parent = frame;
        sb.id = FID_HORZSCROLL;
        sb.style = WS_VISIBLE;
        createWindow(sb);
    }
    WindowSpec cs;
    cs.wclass = WindowClass::Client;
    cs.proc = desc.clientProc;
    cs.parent = frame;
    cs.id = FID_CLIENT;
    cs.style = WS_VISIBLE;
    cs.cx = desc.pos.cx;
    cs.cy = desc.pos.cy;
    Hwnd c = createWindow(cs);
    if (!c) {
        destroyWindow(frame);
        return 0;
    }
    // The record is looked up again because several windows were created since f was taken.
    if (WindowRecord* again = windowRecord(frame)) again->client = c;
    // The frame's scroll bars notify the client.
    for (uint16_t id : {FID_VERTSCROLL, FID_HORZSCROLL}) {
        // The bars were created before the client existed, so their owner can only be set now. A
        // bar that was not asked for has no record and is skipped.
        if (WindowRecord* sb = windowRecord(windowFromId(frame, id))) sb->owner = c;
    }
    if (client) *client = c;
    return frame;
}

Hwnd frameOf(Hwnd window) {
    // The search begins with the window itself, so a frame or dialog yields itself. A control in a
    // dialog yields the dialog, even if that has a frame above it.
    for (WindowRecord* rec = windowRecord(window); rec; rec = windowRecord(rec->parent)) {
        if (rec->wclass == WindowClass::Frame || rec->wclass == WindowClass::Dialog) return rec->hwnd;
    }
    return 0;
}

Hwnd clientOf(Hwnd frame) {
    WindowRecord* rec = windowRecord(frame);
    return rec ? rec->client : 0;
}

bool setMenuItemChecked(Hwnd frame, uint16_t id, bool checked) {
    MenuItem* m = menuItem(frame, id);
    if (!m) return false;
    m->checked = checked;
    uiBackend().changed(*windowRecord(frameOf(frame)), CHANGED_MENU);
    return true;
}

bool setMenuItemEnabled(Hwnd frame, uint16_t id, bool enabled) {
    MenuItem* m = menuItem(frame, id);
    if (!m) return false;
    // The model stores the opposite sense: enabling an item clears disabled.
    m->disabled = !enabled;
    uiBackend().changed(*windowRecord(frameOf(frame)), CHANGED_MENU);
    return true;
}

bool menuItemChecked(Hwnd frame, uint16_t id) {
    MenuItem* m = menuItem(frame, id);
    return m && m->checked;
}

bool menuItemEnabled(Hwnd frame, uint16_t id) {
    MenuItem* m = menuItem(frame, id);
    // An item that is not found counts as not enabled, just as menuItemChecked reports it as not
    // checked.
    return m && !m->disabled;
}

uint16_t acceleratorCommand(const std::vector<Accelerator>& table, uint16_t character, uint16_t virtualKey) {
    for (const Accelerator& a : table) {
        // Zero marks an unused field, so it must not match a key that has no virtual key. The
        // table's order decides: if an entry for character 'a' precedes one for VK_F1, a key
        // carrying both gives the first entry's command.
        if (a.virtualKey && a.virtualKey == virtualKey) return a.command;
        if (a.character && character && a.character == character) return a.command;
    }
    // 0 means no match, so an entry whose command is 0 cannot be told from none.
    return 0;
}

}  // namespace vrl

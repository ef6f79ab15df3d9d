// Window and control operations over the window records, and user input turned into messages.
#include "ui/controls.h"

#include <algorithm>
#include <cstdlib>

#include "ui/backend.h"
#include "ui/draw.h"
#include "ui/menu.h"

namespace vrl {

namespace {

// May still hold the handle of a window that has gone; focusWindow checks it before handing it
// out.
Hwnd focused = 0;

// Accepts null, so a caller can pass the result of a lookup straight in.
void changed(WindowRecord* rec, uint32_t what) {
    if (rec) uiBackend().changed(*rec, what);
}

// Null when the dialog has no such control, so callers test the result before using it.
WindowRecord* item(Hwnd dialog, uint16_t id) { return windowRecord(windowFromId(dialog, id)); }

// The owner gets the control's id and the notification code packed in mp1 and the control's handle
// in mp2.
void notify(WindowRecord* rec, uint16_t code) {
    if (rec) send(rec->owner, WM_CONTROL, mpFromShorts(rec->id, code), rec->hwnd);
}

// Combo boxes keep their entries in the same fields as list boxes, so the list functions serve
// both. Null counts as no list.
bool isList(const WindowRecord* rec) {
    return rec && (rec->wclass == WindowClass::ListBox || rec->wclass == WindowClass::ComboBox);
}

}  // namespace

// Text for an entry field is cut to its limit, counted in bytes. The owner is not notified, unlike
// in userEdit, so a handler of EN_CHANGE can set text without triggering itself.
void setWindowText(Hwnd hwnd, const std::string& text) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return;
    rec->text = text;
    if (rec->wclass == WindowClass::Entry && int32_t(rec->text.size()) > rec->control.textLimit) {
        rec->text.resize(size_t(rec->control.textLimit));
    }
    changed(rec, CHANGED_TEXT);
}

// Returns early when both strings are unchanged, so repeated updates cause no backend work.
void setAccessibleText(Hwnd hwnd, const std::string& name, const std::string& description) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec || (rec->accessibleName == name && rec->accessibleDescription == description)) return;
    rec->accessibleName = name;
    rec->accessibleDescription = description;
    changed(rec, CHANGED_ACCESSIBLE);
}

void setAccessibleTable(Hwnd hwnd, const AccessibleTable& table) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec || rec->table == table) return;
    rec->table = table;
    changed(rec, CHANGED_ACCESSIBLE);
}

std::string windowText(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? rec->text : std::string();
}

void setItemText(Hwnd dialog, uint16_t id, const std::string& text) { setWindowText(windowFromId(dialog, id), text); }
std::string itemText(Hwnd dialog, uint16_t id) { return windowText(windowFromId(dialog, id)); }
void setItemInt(Hwnd dialog, uint16_t id, int32_t value) { setItemText(dialog, id, std::to_string(value)); }

// Accepts a decimal number with spaces around it: " 42 " gives 42, while "12a", a lone "-" and a
// blank field give false. On failure value keeps what it held.
bool itemInt(Hwnd dialog, uint16_t id, int32_t& value) {
    std::string t = itemText(dialog, id);
    size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    size_t e = t.find_last_not_of(' ');
    t = t.substr(b, e - b + 1);
    char* end = nullptr;
    // Digits too many for a long long saturate at its limits, which still lie outside the int32_t
    // range tested next, so they are refused as well.
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// The record and the backend are updated before WM_SHOW is sent, so the window's procedure already
// sees the new state. Asking for the current state sends nothing.
void showWindow(Hwnd hwnd, bool show) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec || rec->visible == show) return;
    rec->visible = show;
    changed(rec, CHANGED_VISIBLE);
    callWindowProc(hwnd, WM_SHOW, show ? 1 : 0, 0);
}

bool isWindowVisible(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec && rec->visible;
}

// Only the record and the backend learn of this; the window procedure gets no message. userClick,
// userPress and userRelease ignore a control disabled here.
void enableWindow(Hwnd hwnd, bool enable) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec || rec->enabled == enable) return;
    rec->enabled = enable;
    changed(rec, CHANGED_ENABLED);
}

bool isWindowEnabled(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec && rec->enabled;
}

void enableItem(Hwnd dialog, uint16_t id, bool enable) { enableWindow(windowFromId(dialog, id), enable); }

namespace {

// A top-level window lies inside the screen's available area (a place saved on a larger screen,
// or a template at a large scale, is pulled in).
WindowPos insideScreen(WindowPos pos) {
    // On a 1280 x 1024 screen at 0,0, a window 400 wide at x 1000 moves to x 880, and one 1500
    // wide at x 100 becomes 1280 wide at x 0.
    const WindowPos screen = desktopSize();
    if (screen.cx <= 0 || screen.cy <= 0) return pos;
    // The size is cut before the place is clamped: otherwise a window wider than the screen would
    // give std::clamp an upper bound below its lower one, which is undefined.
    pos.cx = std::min(pos.cx, screen.cx);
    pos.cy = std::min(pos.cy, screen.cy);
    pos.x = std::clamp(pos.x, screen.x, screen.x + screen.cx - pos.cx);
    pos.y = std::clamp(pos.y, screen.y, screen.y + screen.cy - pos.cy);
    return pos;
}

}  // namespace

// Moves and sizes a window, then sends WM_SIZE and WM_MOVE for what really changed. Positions of
// child windows are taken as given; only top-level ones are pulled onto the screen.
void setWindowPos(Hwnd hwnd, const WindowPos& requested) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return;
    const WindowPos pos = rec->parent == HWND_DESKTOP ? insideScreen(requested) : requested;
    // Compared after the pull onto the screen, so a request that ends at the present place and
    // size does nothing.
    bool moved = pos.x != rec->pos.x || pos.y != rec->pos.y;
    bool sized = pos.cx != rec->pos.cx || pos.cy != rec->pos.cy;
    if (!moved && !sized) return;
    rec->pos = pos;
    changed(rec, CHANGED_POS);
    if (sized) {
        // A frame's client fills it from 0,0 and gets the WM_SIZE in the frame's place, with its
        // record updated first so that its procedure can query the new size.
        if (rec->wclass == WindowClass::Frame && rec->client) {
            if (WindowRecord* client = windowRecord(rec->client)) {
                client->pos = {0, 0, pos.cx, pos.cy};
                callWindowProc(rec->client, WM_SIZE, 0, mpFromShorts(uint16_t(pos.cx), uint16_t(pos.cy)));
                invalidateWindow(rec->client);
            }
        } else {
            callWindowProc(hwnd, WM_SIZE, 0, mpFromShorts(uint16_t(pos.cx), uint16_t(pos.cy)));
        }
    }
    if (moved) callWindowProc(hwnd, WM_MOVE, 0, 0);
}

// Applies to dialogs only. A negative size is stored as 0, and the backend hears of it through the
// position bit, as there is no separate one for the least size.
void setLeastSize(Hwnd dialog, int32_t cx, int32_t cy) {
    WindowRecord* rec = windowRecord(dialog);
    if (!rec || rec->wclass != WindowClass::Dialog || (rec->leastCx == cx && rec->leastCy == cy)) return;
    rec->leastCx = std::max(0, cx);
    rec->leastCy = std::max(0, cy);
    changed(rec, CHANGED_POS);
}

WindowPos windowPos(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? rec->pos : WindowPos{};
}

// In the window's own coordinates, so the origin is 0,0 wherever the window stands; windowPos
// gives the place within the parent.
Rect windowRect(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    return rec ? Rect{0, 0, rec->pos.cx, rec->pos.cy} : Rect{};
}

// The record keeps no stacking order; the backend alone acts on this.
void bringToTop(Hwnd hwnd) { changed(windowRecord(hwnd), CHANGED_ZORDER); }

void setFocus(Hwnd hwnd) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return;
    focused = hwnd;
    changed(rec, CHANGED_FOCUS);
}

Hwnd focusWindow() { return isWindow(focused) ? focused : 0; }

WindowPos desktopSize() { return uiBackend().screenSize(); }

// Adds the offset of each window up the parent chain until a handle has no record. Point 5,5 in a
// control at 10,20 of a dialog at 100,50 becomes 115,75.
Point mapToDesktop(Hwnd hwnd, Point p) {
    for (WindowRecord* rec = windowRecord(hwnd); rec; rec = windowRecord(rec->parent)) {
        p.x += rec->pos.x;
        p.y += rec->pos.y;
    }
    return p;
}

// Stores the state as given. It neither clears the other radio buttons of the group nor notifies
// the owner; userClick does both for a user's click.
void setCheck(Hwnd dialog, uint16_t id, int32_t state) {
    WindowRecord* rec = item(dialog, id);
    if (!rec) return;
    rec->control.check = state;
    changed(rec, CHANGED_CONTROL);
}

int32_t queryCheck(Hwnd dialog, uint16_t id) {
    WindowRecord* rec = item(dialog, id);
    return rec ? rec->control.check : 0;
}

// The bitmap ids are copied, so the caller's array is needed only during the call. The animation
// starts again at its first frame.
void setGraphicButton(Hwnd button, const uint16_t* bitmaps, int count, uint32_t rateMs) {
    WindowRecord* rec = windowRecord(button);
    if (!rec) return;
    rec->control.bitmaps.assign(bitmaps, bitmaps + count);
    rec->control.animationRate = rateMs;
    rec->control.animationFrame = 0;
    changed(rec, CHANGED_CONTROL);
}

// Reflects the last GBM_SETSTATE handled by controlProc; userPress and userRelease do not change
// it themselves.
bool isButtonDown(Hwnd button) {
    WindowRecord* rec = windowRecord(button);
    return rec && rec->control.down;
}

void setControlFont(Hwnd control, const char* font) {
    WindowRecord* rec = windowRecord(control);
    if (!rec) return;
    rec->control.font = font ? font : "";
    changed(rec, CHANGED_CONTROL);
}

void setFileNameControl(Hwnd control) {
    if (WindowRecord* rec = windowRecord(control)) rec->control.fileNames = true;
}

// A lower limit cuts the present text at once, which is why the text bit is reported along with
// the control bit. A negative limit counts as 0.
void setTextLimit(Hwnd entry, int32_t limit) {
    WindowRecord* rec = windowRecord(entry);
    if (!rec) return;
    rec->control.textLimit = limit < 0 ? 0 : limit;
    if (int32_t(rec->text.size()) > rec->control.textLimit) rec->text.resize(size_t(rec->control.textLimit));
    changed(rec, CHANGED_CONTROL | CHANGED_TEXT);
}

int32_t textLimit(Hwnd entry) {
    WindowRecord* rec = windowRecord(entry);
    return rec ? rec->control.textLimit : 0;
}

// Returns the index the entry got, or LIT_ERROR for a handle that is no list, an unknown negative
// position or a full list. A position past the end appends.
int32_t listInsert(Hwnd list, int32_t where, const std::string& text) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return LIT_ERROR;
    auto& c = rec->control;
    int32_t count = int32_t(c.items.size());
    int32_t at;
    if (where == LIT_SORTASCENDING) {
        // Needs entries already in ascending byte order. The new one goes after its equals: "b"
        // into a, b, b, c lands at index 3.
        at = int32_t(std::upper_bound(c.items.begin(), c.items.end(), text) - c.items.begin());
    } else if (where == LIT_END || where >= count) {
        at = count;
    } else if (where >= 0) {
        at = where;
    } else {
        return LIT_ERROR;
    }
    if (c.itemLimit > 0 && count >= c.itemLimit) return LIT_ERROR;
    // items and selected run in parallel, one flag for each entry, so each insertion or removal
    // must touch both at the same index.
    c.items.insert(c.items.begin() + at, text);
    c.selected.insert(c.selected.begin() + at, 0);
    changed(rec, CHANGED_CONTROL);
    return at;
}

// Inserts a block with a single change notice. Unlike listInsert, it appends for any position out
// of range and returns how many entries were taken, not an index.
int32_t listInsertItems(Hwnd list, int32_t where, const std::vector<std::string>& texts) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return LIT_ERROR;
    auto& c = rec->control;
    const int32_t count = int32_t(c.items.size());
    const int32_t at = (where < 0 || where > count) ? count : where;
    size_t n = texts.size();
    // Takes only what still fits: with a limit of 100 and 98 entries present, 5 texts yield 2. A
    // list already over its limit takes none.
    if (c.itemLimit > 0) n = std::min(n, size_t(std::max(0, c.itemLimit - count)));
    if (n == 0) return 0;
    c.items.insert(c.items.begin() + at, texts.begin(), texts.begin() + std::ptrdiff_t(n));
    c.selected.insert(c.selected.begin() + at, n, 0);
    changed(rec, CHANGED_CONTROL);
    return int32_t(n);
}

int32_t listDeleteRange(Hwnd list, int32_t first, int32_t count) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec) || first < 0 || count <= 0) return 0;
    auto& c = rec->control;
    const int32_t size = int32_t(c.items.size());
    if (first >= size) return 0;
    // Cuts the range at the end of the list: first 8 and count 5 in a list of 10 removes 2.
    // Subtracting also avoids the overflow that first + count could cause.
    const int32_t n = std::min(count, size - first);
    c.items.erase(c.items.begin() + first, c.items.begin() + first + n);
    c.selected.erase(c.selected.begin() + first, c.selected.begin() + first + n);
    changed(rec, CHANGED_CONTROL);
    return n;
}

namespace {
int32_t listItemLimitForNewLists = 0;
}  // namespace

// A negative limit becomes 0, meaning no limit.
void setDefaultListItemLimit(int32_t limit) { listItemLimitForNewLists = std::max(0, limit); }
int32_t defaultListItemLimit() { return listItemLimitForNewLists; }

// Entries already beyond a new lower limit stay; the limit is tested only when entries are added
// or an item source is set.
void listSetItemLimit(Hwnd list, int32_t limit) {
    if (WindowRecord* rec = windowRecord(list); isList(rec)) rec->control.itemLimit = std::max(0, limit);
}

int32_t listLastSelection(Hwnd list) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return LIT_NONE;
    const auto& sel = rec->control.selected;
    // The index is tested and then lowered, so the unsigned counter stops after entry 0 and an
    // empty list never enters the loop.
    for (size_t i = sel.size(); i-- > 0;) {
        if (sel[i]) return int32_t(i);
    }
    return LIT_NONE;
}

// The owner gets no selection notice, unlike with listSelect.
void listDeselectAll(Hwnd list) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    std::fill(rec->control.selected.begin(), rec->control.selected.end(), 0);
    changed(rec, CHANGED_CONTROL);
}

bool listDelete(Hwnd list, int32_t index) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec) || index < 0 || index >= int32_t(rec->control.items.size())) return false;
    rec->control.items.erase(rec->control.items.begin() + index);
    rec->control.selected.erase(rec->control.selected.begin() + index);
    changed(rec, CHANGED_CONTROL);
    return true;
}

void listDeleteAll(Hwnd list) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    rec->control.items.clear();
    rec->control.selected.clear();
    // The source must go too, or listItemText would keep asking it for entries inserted later.
    rec->control.itemSource = nullptr;
    rec->control.topIndex = 0;
    changed(rec, CHANGED_CONTROL);
}

int32_t listCount(Hwnd list) {
    WindowRecord* rec = windowRecord(list);
    return isList(rec) ? int32_t(rec->control.items.size()) : 0;
}

std::string listItemText(Hwnd list, int32_t index) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec) || index < 0 || index >= int32_t(rec->control.items.size())) return {};
    // A source takes precedence over the stored strings, which are empty placeholders while it is
    // set.
    if (rec->control.itemSource) return rec->control.itemSource(index);
    return rec->control.items[size_t(index)];
}

// Makes a list whose texts are fetched on demand. Whatever source captures must stay valid until
// listDeleteAll or another call here replaces it. Earlier entries and selections are dropped.
void listSetItemSource(Hwnd list, int32_t count, std::function<std::string(int32_t)> source) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    auto& c = rec->control;
    if (c.itemLimit > 0) count = std::min(count, c.itemLimit);
    count = std::max(count, 0);
    c.itemSource = std::move(source);
    // Empty placeholders keep the count, the index checks and the selection flags working as they
    // do for a list with stored texts.
    c.items.assign(size_t(count), std::string());
    c.selected.assign(size_t(count), 0);
    changed(rec, CHANGED_CONTROL);
}

// For use after the texts behind an item source change while their number stays the same; the
// backend is told to refresh.
void listItemsChanged(Hwnd list) {
    if (WindowRecord* rec = windowRecord(list); isList(rec)) changed(rec, CHANGED_CONTROL);
}

bool listSetItemText(Hwnd list, int32_t index, const std::string& text) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec) || index < 0 || index >= int32_t(rec->control.items.size())) return false;
    rec->control.items[size_t(index)] = text;
    changed(rec, CHANGED_CONTROL);
    return true;
}

// Selects or deselects one entry. The owner is notified even when the program makes the call, so a
// handler that selects again must guard against recursion.
bool listSelect(Hwnd list, int32_t index, bool select) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec) || index < 0 || index >= int32_t(rec->control.items.size())) return false;
    auto& sel = rec->control.selected;
    bool single = (rec->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) == 0;
    // Without a multiple or extended style at most one entry stays selected, so the old selection
    // is cleared first.
    if (select && single) std::fill(sel.begin(), sel.end(), 0);
    sel[size_t(index)] = select ? 1 : 0;
    if (rec->wclass == WindowClass::ComboBox && select) rec->text = rec->control.items[size_t(index)];
    changed(rec, CHANGED_CONTROL | CHANGED_TEXT);
    notify(rec, rec->wclass == WindowClass::ComboBox ? CBN_LBSELECT : LN_SELECT);
    return true;
}

// Finds the next selected entry beyond after; a negative value starts at entry 0. With 2 and 5
// selected, passing -1 gives 2, 2 gives 5 and 5 gives LIT_NONE.
int32_t listSelection(Hwnd list, int32_t after) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return LIT_NONE;
    const auto& sel = rec->control.selected;
    for (size_t i = size_t(after < 0 ? 0 : after + 1); i < sel.size(); ++i) {
        if (sel[i]) return int32_t(i);
    }
    return LIT_NONE;
}

int32_t listTopIndex(Hwnd list) {
    WindowRecord* rec = windowRecord(list);
    return isList(rec) ? rec->control.topIndex : LIT_NONE;
}

void listSetTopIndex(Hwnd list, int32_t index) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    int32_t last = int32_t(rec->control.items.size()) - 1;
    // An empty list has last = -1; using 0 instead keeps the bounds in order and makes the top
    // index 0.
    rec->control.topIndex = std::clamp(index, 0, last < 0 ? 0 : last);
    changed(rec, CHANGED_CONTROL);
}

void listSetHorizontalOffset(Hwnd list, int32_t offset) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    rec->control.horizontalOffset = offset < 0 ? 0 : offset;
    changed(rec, CHANGED_CONTROL);
}

void spinSetLimits(Hwnd spin, int32_t low, int32_t high) {
    WindowRecord* rec = windowRecord(spin);
    if (!rec) return;
    // Limits given in reverse are swapped, since std::clamp needs low <= high. A value of 50
    // becomes 16 under limits 1 and 16.
    if (low > high) std::swap(low, high);
    rec->control.spinLow = low;
    rec->control.spinHigh = high;
    rec->control.spinValue = std::clamp(rec->control.spinValue, low, high);
    changed(rec, CHANGED_CONTROL);
}

// Keeps the value within the limits, so these should be set first. No owner notice is sent;
// userSpin adds those.
void spinSetValue(Hwnd spin, int32_t value) {
    WindowRecord* rec = windowRecord(spin);
    if (!rec) return;
    rec->control.spinValue = std::clamp(value, rec->control.spinLow, rec->control.spinHigh);
    changed(rec, CHANGED_CONTROL);
}

int32_t spinValue(Hwnd spin) {
    WindowRecord* rec = windowRecord(spin);
    return rec ? rec->control.spinValue : 0;
}

// Reversed limits are swapped before the position is clamped between them, and the visible part is
// at least 1.
void scrollSet(Hwnd bar, int32_t pos, int32_t low, int32_t high, int32_t visible) {
    WindowRecord* rec = windowRecord(bar);
    if (!rec) return;
    if (low > high) std::swap(low, high);
    rec->control.scrollLow = low;
    rec->control.scrollHigh = high;
    rec->control.scrollPos = std::clamp(pos, low, high);
    rec->control.scrollVisible = visible < 1 ? 1 : visible;
    changed(rec, CHANGED_CONTROL);
}

int32_t scrollPos(Hwnd bar) {
    WindowRecord* rec = windowRecord(bar);
    return rec ? rec->control.scrollPos : 0;
}

// Acts as a user's click would: it updates automatic buttons first and then tells the owner, so
// the owner reads the new state. Disabled controls ignore it.
void userClick(Hwnd control) {
    WindowRecord* rec = windowRecord(control);
    if (!rec || !rec->enabled) return;
    Hwnd owner = rec->owner;
    uint16_t id = rec->id;
    switch (rec->wclass) {
    case WindowClass::PushButton:
    case WindowClass::GraphicButton:
        // Push and graphic buttons issue a command to their owner instead of a WM_CONTROL notice.
        send(owner, WM_COMMAND, id, mpFromShorts(CMDSRC_PUSHBUTTON, 1));
        break;
    case WindowClass::CheckBox:
        // An automatic box steps 0, 1, 0, or 0, 1, 2, 0 with three states. Without BS_AUTO the
        // state is left to the owner, which is only notified.
        if (rec->style & BS_AUTO) {
            int32_t states = (rec->style & BS_3STATE) ? 3 : 2;
            rec->control.check = (rec->control.check + 1) % states;
            changed(rec, CHANGED_CONTROL);
        }
        notify(rec, BN_CLICKED);
        break;
    case WindowClass::RadioButton:
        if (rec->style & BS_AUTO) {
            // Clear the others of its group: the siblings from the group start to the next group start.
            if (WindowRecord* parent = windowRecord(rec->parent)) {
                auto& kids = parent->children;
                auto self = std::find(kids.begin(), kids.end(), control);
                auto first = self;
                while (first != kids.begin() && !(windowRecord(*first)->style & WS_GROUP)) --first;
                for (auto it = first; it != kids.end(); ++it) {
                    WindowRecord* k = windowRecord(*it);
                    // The first sibling usually carries WS_GROUP itself, so only a later one with
                    // that style ends the group.
                    if (it != first && (k->style & WS_GROUP)) break;
                    if (k->wclass == WindowClass::RadioButton && k->control.check) {
                        k->control.check = 0;
                        changed(k, CHANGED_CONTROL);
                    }
                }
            }
            // Set after the loop, because the loop also clears this button if it was already
            // checked.
            rec->control.check = 1;
            changed(rec, CHANGED_CONTROL);
        }
        notify(rec, BN_CLICKED);
        break;
    default:
        break;
    }
}

// Sends only the notice; the pressed look follows when the button receives GBM_SETSTATE.
void userPress(Hwnd graphicButton) {
    WindowRecord* rec = windowRecord(graphicButton);
    if (rec && rec->enabled) notify(rec, GBN_BUTTONDOWN);
}

void userRelease(Hwnd graphicButton) {
    WindowRecord* rec = windowRecord(graphicButton);
    if (rec && rec->enabled) notify(rec, GBN_BUTTONUP);
}

// Stores text as if typed, cut to an entry field's limit, and then notifies the owner with the
// code that suits a combo box or an entry field.
void userEdit(Hwnd entry, const std::string& text) {
    WindowRecord* rec = windowRecord(entry);
    if (!rec) return;
    rec->text = text;
    if (rec->wclass == WindowClass::Entry && int32_t(rec->text.size()) > rec->control.textLimit) {
        rec->text.resize(size_t(rec->control.textLimit));
    }
    changed(rec, CHANGED_TEXT);
    notify(rec, rec->wclass == WindowClass::ComboBox ? CBN_EFCHANGE : EN_CHANGE);
}

void userSelect(Hwnd list, int32_t index) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    bool multiple = (rec->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) != 0;
    // With multiple selection a click toggles the entry; otherwise it always selects. An index out
    // of range yields true here and is then refused by listSelect.
    bool on = multiple ? !(index >= 0 && index < int32_t(rec->control.selected.size()) &&
                           rec->control.selected[size_t(index)])
                       : true;
    listSelect(list, index, on);
}

void userEnter(Hwnd list, int32_t index) {
    WindowRecord* rec = windowRecord(list);
    if (!isList(rec)) return;
    // The entry is selected before LN_ENTER goes out, so the owner finds it as the current
    // selection.
    if (index >= 0 && listSelection(list) != index) listSelect(list, index, true);
    // Looked up again because the selection notice runs the owner's code, which may have closed
    // the window.
    notify(windowRecord(list), LN_ENTER);
}

void userSpin(Hwnd spin, int32_t value) {
    WindowRecord* rec = windowRecord(spin);
    if (!rec) return;
    int32_t before = rec->control.spinValue;
    spinSetValue(spin, value);
    rec = windowRecord(spin);
    if (!rec) return;
    notify(rec, rec->control.spinValue > before ? SPBN_UPARROW : SPBN_DOWNARROW);
    // The change notice follows the arrow notice, whose handler may have destroyed the control,
    // hence the fresh lookup.
    if (WindowRecord* again = windowRecord(spin)) notify(again, SPBN_CHANGE);
}

void userScroll(Hwnd bar, uint16_t command, int32_t pos) {
    WindowRecord* rec = windowRecord(bar);
    if (!rec) return;
    // Only slider commands carry a position. For the others the stored one is sent unchanged, and
    // the owner moves the bar with scrollSet.
    if (command == SB_SLIDERTRACK || command == SB_SLIDERPOSITION) {
        rec->control.scrollPos = std::clamp(pos, rec->control.scrollLow, rec->control.scrollHigh);
    }
    uint32_t msg = (rec->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    send(rec->owner, msg, rec->id, mpFromShorts(uint16_t(rec->control.scrollPos), command));
}

// Tries the frame's accelerators on a key press and otherwise passes the key on as WM_CHAR. Key
// releases skip the accelerators, so a command is not issued twice for one stroke.
void userKey(Hwnd window, uint16_t flags, uint16_t character, uint16_t virtualKey) {
    Hwnd frame = frameOf(window);
    if (WindowRecord* f = windowRecord(frame); f && f->accelTable && !(flags & KC_KEYUP)) {
        if (const ResourceTables& t = resourceTables(); t.accelerators) {
            if (const auto* table = t.accelerators(f->accelTable)) {
                // A code counts only if its flag is set; otherwise 0 goes into the accelerator
                // search.
                uint16_t ch = (flags & KC_CHAR) ? character : 0;
                uint16_t vk = (flags & KC_VIRTUALKEY) ? virtualKey : 0;
                if (uint16_t cmd = acceleratorCommand(*table, ch, vk)) {
                    Hwnd target = f->client ? f->client : frame;
                    // A command that is not in the menu is always sent; one that is there must be
                    // enabled.
                    if (!f->menu || !findMenuItem(*f->menu, cmd) || menuItemEnabled(frame, cmd)) {
                        send(target, WM_COMMAND, cmd, mpFromShorts(CMDSRC_ACCELERATOR, 0));
                    }
                    // The key is used up even when its menu item is disabled, so it does not reach
                    // the focus window as a character.
                    return;
                }
            }
        }
    }
    // Keys go to the focus window, or to the given window when none has the focus.
    Hwnd target = focusWindow() ? focusWindow() : window;
    send(target, WM_CHAR, flags, mpFromShorts(character, virtualKey));
}

void userMouse(Hwnd window, uint32_t msg, Point at) {
    // Each coordinate travels as 16 bits: -1 is sent as 65535, so a receiver must read it as a
    // signed short to get -1 back.
    send(window, msg, mpFromShorts(uint16_t(at.x), uint16_t(at.y)), 0);
}

void userMenu(Hwnd frame, uint16_t command) {
    WindowRecord* f = windowRecord(frame);
    if (!f || !menuItemEnabled(frame, command)) return;
    // Commands go to the client window when the frame has one, as accelerator commands do.
    send(f->client ? f->client : frame, WM_COMMAND, command, mpFromShorts(CMDSRC_MENU, 0));
}

// Only asks for closing: WM_CLOSE goes to the client if there is one, and its procedure decides
// what happens.
void userClose(Hwnd frameOrDialog) {
    WindowRecord* f = windowRecord(frameOrDialog);
    if (!f) return;
    send(f->client ? f->client : frameOrDialog, WM_CLOSE);
}

MResult controlProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    WindowRecord* rec = windowRecord(hwnd);
    if (!rec) return 0;
    // A key the control leaves goes on to its owner (the dialog), with the owner's answer.
    if (msg == WM_CHAR) return rec->owner && rec->owner != hwnd ? send(rec->owner, WM_CHAR, mp1, mp2) : 0;
    // A nonzero mp1 presses the button and 0 releases it; either way the animation restarts at
    // frame 0. The result 1 means handled.
    if (msg == GBM_SETSTATE && rec->wclass == WindowClass::GraphicButton) {
        rec->control.down = mp1 != 0;
        rec->control.animationFrame = 0;
        changed(rec, CHANGED_CONTROL);
        return 1;
    }
    return 0;
}

}  // namespace vrl

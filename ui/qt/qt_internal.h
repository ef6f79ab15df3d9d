// Shared pieces of the Qt backend: the native object of a window and the helpers the files use.
// Everything here runs on the GUI thread, which is the window thread.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/draw.h"
#include "ui/geometry.h"
#include "ui/window_record.h"

class QAction;
class QPainter;
class QKeyEvent;

namespace vrl::qt {

// What the open painter of a canvas has set beyond pen and brush.
struct PainterState {
    bool clipped = false;
    Rect clip;
    bool antialiased = false;
};

// The backend's object of one window (WindowRecord::native).
struct NativeWindow {
    Hwnd hwnd = 0;
    WindowClass wclass = WindowClass::Client;
    QPointer<QWidget> widget;   // what shows the window: the top-level for frames and dialogs
    QPointer<QWidget> content;  // where its children go (frame: the area under the menu bar)
    QImage canvas;              // drawing of clients and dialogs
    QPainter* painter = nullptr; // open on the canvas from a presentation space's first operation to its flush
    PainterState painterState;
    bool drawn = false;         // a dialog shows its canvas once something was drawn into it
    bool applying = false;      // the record is being mirrored into Qt: Qt's echo is not fed back
    std::vector<std::pair<uint16_t, QPointer<QAction>>> actions;  // frame: menu items by command
    bool menuBuilt = false;
};

NativeWindow* nativeOf(Hwnd hwnd);
NativeWindow* nativeOf(const WindowRecord& rec);

// Record text (code page 850) to Qt and back.
// Bytes shown: UTF-8 file names as they are, the program's own texts from code page 850.
QString toQt(const std::string& bytes);
// Bytes of a text the user typed: UTF-8 in a file name control, else code page 850.
std::string fromQt(const QString& text, bool fileNames = false);

// y-up rectangles and points of a window h pixels high to Qt's y-down ones.
QRect qtRect(const Rect& r, int32_t h);
QPoint qtPoint(Point p, int32_t h);
// A Qt point in a widget of height h to the window layer's y-up point.
Point layerPoint(const QPoint& p, int32_t h);

// Fonts: the system default, the chosen display font, and a presentation parameter such as
// "10.System Proportional" or "60.Helvetica Bold".
QFont systemFont();
QFont displayQFont();
QFont presentationFont(const std::string& desc);

// The image of a bitmap resource (null image when there is none); cached.
const QImage& bitmapImage(uint16_t id);

// Draws one operation with a painter open on a canvas of the window's height.
void paintOp(QPainter& painter, int32_t height, const DrawOp& op, PainterState& state);
// Ends the painter of a window's canvas (before the canvas changes and when its drawing is shown).
void endCanvasPainter(NativeWindow& nw);

// Key events to the window layer's WM_CHAR terms; false when the key means nothing there.
bool translateKey(const QKeyEvent* e, uint16_t& flags, uint16_t& character, uint16_t& virtualKey);

// Creates the widget of a window record, mirrors changes into it and drops it.
void createNative(WindowRecord& rec);
void changeNative(WindowRecord& rec, uint32_t what);
void destroyNative(WindowRecord& rec);
// Lays out a window's Qt geometry from its record (children included).
void applyGeometry(WindowRecord& rec);
// Makes the canvas of a client or dialog match its record's size.
QImage& canvasOf(NativeWindow& nw, const WindowRecord& rec);

// Controls: widget creation and mirroring of the record's control state.
QWidget* createControlWidget(WindowRecord& rec, QWidget* parent);
void syncControl(WindowRecord& rec, uint32_t what);

// The graphic button: text and a bitmap, shown down (animating its bitmaps) by the window layer.
QWidget* createGraphicButton(Hwnd hwnd, QWidget* parent);
void syncGraphicButton(QWidget* button, const WindowRecord& rec);

// Frame menus: built from the record's menu model, then kept in step with it.
void syncMenu(WindowRecord& frame);

// The menu bar height of a frame (0 without a menu).
int menuBarHeight(const NativeWindow& nw);

// The focus the window layer knows follows Qt's focus; entry fields notify their owner.
void installFocusTracking();
// Accessible interfaces of our own for the controls Qt would describe wrongly.
void installAccessibility();
// The table of a canvas's record, for assistive technology (a child widget that draws nothing).
void syncAccessibleTable(NativeWindow& nw, const WindowRecord& rec);
// The window a widget shows, or of the nearest parent that shows one (0 none).
Hwnd hwndOfWidget(const QWidget* w);
bool isGraphicButton(const QWidget* w);

// The help window over the program's help pages.
void showHelpWindow(uint16_t panel);
void closeHelpWindow();

}  // namespace vrl::qt

// The Qt backend under the window layer: message boxes from any thread, the message queue and timers in
// Qt's loop, controls mirrored both ways, drawing in y-up coordinates, menus, keys and the mouse.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBrowser>
#include <QThread>

#include <atomic>
#include <thread>

#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "tests/qt/qt_fixture.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/font_dialog.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/ok_cancel_box.h"
#include "ui/timers.h"

namespace vrl::test {
namespace {

// One message as a window procedure received it, copied so that a test can look at it after the
// procedure has returned.
struct Seen {
    Hwnd hwnd;
    uint32_t msg;
    MParam mp1, mp2;
};
// Shared by the window procedures below, which append to it in order of arrival. SetUp empties it,
// and some tests clear it again between their steps.
std::vector<Seen> seen;

// Records a message and answers 0 without default handling, except for painting, which goes to
// defWindowProc. Painting, creation and destruction are not recorded, so they do not disturb a
// test that looks at the last entry.
MResult recordingProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg != WM_PAINT && msg != WM_CREATE && msg != WM_DESTROY) seen.push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_PAINT) return defWindowProc(hwnd, msg, mp1, mp2);
    return 0;
}

// Counts recorded messages by number and, if given, by the two halves of mp1. For WM_CONTROL these
// are the control's id and the notification: countSeen(WM_CONTROL, 10, BN_CLICKED) counts clicks
// on control 10. 0xFFFF stands for no condition, so a half with that very value cannot be asked
// for.
size_t countSeen(uint32_t msg, uint16_t low = 0xFFFF, uint16_t high = 0xFFFF) {
    size_t n = 0;
    for (const Seen& s : seen) {
        if (s.msg != msg) continue;
        if (low != 0xFFFF && shortLow(s.mp1) != low) continue;
        if (high != 0xFFFF && shortHigh(s.mp1) != high) continue;
        ++n;
    }
    return n;
}

// Dialog 9001 of the tests below.
const DialogTemplate* testTemplates(uint16_t id);

// Sends a key press, without a release, straight to the widget; it has been handled when this
// returns. The text matters to widgets that take typed characters, while keys such as Esc go
// without one.
void sendKey(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

class BackendTest : public QtFixture {
protected:
    void SetUp() override {
        // The base class goes first, so that messages caused by its own set-up are thrown away as
        // well.
        QtFixture::SetUp();
        seen.clear();
    }
};

TEST_F(BackendTest, MessageBoxesShowTheirKindAndAnswerWithTheButton) {
    // One box to show: the kind passed in, the button pressed for the user, and the result, icon
    // and buttons expected.
    struct Case {
        char kind;
        QMessageBox::StandardButton press;
        int result;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const auto ync = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const Case cases[] = {
        {'I', QMessageBox::Ok, MB_RESULT_OK, QMessageBox::Information, QMessageBox::Ok},
        {'W', QMessageBox::Ok, MB_RESULT_OK, QMessageBox::Warning, QMessageBox::Ok},
        {'E', QMessageBox::Ok, MB_RESULT_OK, QMessageBox::Critical, QMessageBox::Ok},
        {'C', QMessageBox::Yes, MB_RESULT_YES, QMessageBox::Question, ync},
        {'C', QMessageBox::No, MB_RESULT_NO, QMessageBox::Question, ync},
        {'C', QMessageBox::Cancel, MB_RESULT_CANCEL, QMessageBox::Question, ync},
        // Closing a confirmation with Esc or its close button is Cancel.
        {'C', QMessageBox::NoButton, MB_RESULT_CANCEL, QMessageBox::Question, ync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.result));
        // Emptied on each pass, so that the size check below means one box per call.
        boxes.clear();
        answer = [&](const ShownBox&) { return c.press; };
        // Markup stays text; code page 850 bytes show as their characters.
        EXPECT_EQ(messageBox(c.kind, 0, "Gr\x81\xE1" "e <b>SONG.MID</b> & co"), c.result);
        // An assertion that ends the test, since the lines below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Vorlane/2"));
        // 0x81 is ü and 0xE1 is ß in code page 850. The literal in the call is split after \xE1
        // because the e that follows would otherwise be read as one more hex digit.
        EXPECT_EQ(boxes[0].text, QString::fromUtf8("Grüße <b>SONG.MID</b> & co"));
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(boxes[0].buttons, c.buttons);
    }
}

TEST_F(BackendTest, OkCancelBoxIsAnErrorBoxWithTwoButtons) {
    for (auto [press, result] : {std::pair{QMessageBox::Ok, MB_RESULT_OK}, {QMessageBox::Cancel, MB_RESULT_CANCEL}}) {
        boxes.clear();
        // press is a structured binding, which a lambda cannot capture by name in C++17; the
        // initialiser makes a copy of it.
        answer = [press = press](const ShownBox&) { return press; };
        EXPECT_EQ(okCancelBox(0, "Cannot open VORLANE$  RC:2,\nwill use simulated MPU"), result);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Vorlane/2"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }
}

// The fatal start-up box: the error icon and Cancel alone, under the box title of the moment
// (empty before the caption is loaded).
TEST_F(BackendTest, FatalBoxHasCancelAloneAndTheBoxTitle) {
    for (const char* title : {"", "Vorlane/2"}) {
        SCOPED_TRACE(title);
        boxes.clear();
        // The title is set before the box is made. The empty one goes first, so the test ends with
        // the title that the other box tests expect.
        setBoxTitle(title);
        answer = [](const ShownBox&) { return QMessageBox::Cancel; };
        fatalBox(0, "Hi-Res Timer cannot be opened");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QString::fromUtf8(title));
        EXPECT_EQ(boxes[0].text, QStringLiteral("Hi-Res Timer cannot be opened"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
    }
}

TEST_F(BackendTest, BoxFromAnotherThreadRunsOnTheGuiThreadWhileTheCallerWaits) {
    QThread* gui = QThread::currentThread();
    QThread* shownOn = nullptr;
    answer = [&](const ShownBox&) {
        shownOn = QThread::currentThread();
        return QMessageBox::No;
    };
    // -1 means that there is no answer yet; the wait below relies on no box result having that
    // value.
    std::atomic<int> result{-1};
    std::thread caller([&] { result = messageBox('C', 0, "Stop the take?"); });
    // This thread has to keep handling events while it waits, since the box runs on it. Joining
    // the caller straight away would leave both threads waiting for each other.
    EXPECT_TRUE(waitUntil([&] { return result.load() != -1; }));
    caller.join();
    EXPECT_EQ(result.load(), MB_RESULT_NO);
    // The handler noted the thread it ran on, which must be this one although the call came from
    // the other.
    EXPECT_EQ(shownOn, gui);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Stop the take?"));
}

// Destroys the window whose handle arrives in mp1 of WM_USER + 9, so that a test can have a window
// destroyed from within whatever loop is running at the time.
MResult destroyerProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (msg == WM_USER + 9) destroyWindow(Hwnd(mp1));
    return msg == WM_PAINT ? defWindowProc(hwnd, msg, mp1, mp2) : 0;
}

TEST_F(BackendTest, BoxWhoseOwnerGoesWhileItIsOpenAnswersCancel) {
    ResourceTables tables;
    tables.dialog = testTemplates;
    setResourceTables(tables);
    Hwnd dlg = loadDialog(HWND_DESKTOP, 0, defDlgProc, 9001, 0);
    ASSERT_NE(dlg, 0u);
    showWindow(dlg, true);
    WindowSpec desc;
    desc.proc = destroyerProc;
    Hwnd other = createWindow(desc);
    // Nobody answers the box: its owner is destroyed by a message handled while it is open.
    answerer->stop();
    // Tells a box that closed by itself from one that had to be answered. If the box is still open
    // after ten seconds, the timer starts the answerer again, so the test fails at the check on
    // this flag and does not hang.
    bool rescued = false;
    QTimer::singleShot(10000, [&] {
        rescued = true;
        answerer->start(30);
    });
    // Posted before the box opens and not sent: a sent message would destroy the dialog at once,
    // before there was a box for it to own.
    post(other, WM_USER + 9, dlg);
    // The call returns only because the box's own loop handles the posted message, which takes the
    // owner away.
    EXPECT_EQ(messageBox('C', dlg, "Save the changes?"), MB_RESULT_CANCEL);
    EXPECT_FALSE(rescued);
    EXPECT_FALSE(isWindow(dlg));
}

TEST_F(BackendTest, PostedAndSentMessagesAndTimersRunInQtsLoop) {
    WindowSpec desc;
    desc.proc = recordingProc;
    Hwnd w = createWindow(desc);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(startTimer(w, 7, 20));
    constexpr int N = 3000;
    // Holds the reply plus one, so that 0 means no reply came. recordingProc answers 0, which
    // makes the expected value 1.
    std::atomic<MResult> sent{0};
    std::thread other([&] {
        // Each message carries its serial number in mp1, by which the order is checked later.
        for (int i = 0; i < N; ++i) post(w, WM_USER + 1, MParam(i));
        // send waits for the window's answer, so the quit that follows is requested only after the
        // window has handled this message.
        sent = send(w, WM_USER + 2) + 1;
        postQuit(5);
    });
    // Messages from the other thread are handled here, until the loop ends with the code given to
    // postQuit.
    EXPECT_EQ(runMessageLoop(), 5);
    other.join();
    EXPECT_EQ(sent.load(), 1u);
    std::vector<MParam> order;
    for (const Seen& s : seen) {
        if (s.msg == WM_USER + 1) order.push_back(s.mp1);
    }
    ASSERT_EQ(order.size(), size_t(N));
    // None lost, none doubled and none overtaken: entry i must carry the number i.
    for (int i = 0; i < N; ++i) ASSERT_EQ(order[size_t(i)], MParam(i));
    EXPECT_EQ(countSeen(WM_USER + 2), 1u);
    // The message loop has ended, yet the timer must go on firing while Qt handles events. At
    // least three, as the number depends on how long the run took.
    EXPECT_TRUE(waitUntil([] { return countSeen(WM_TIMER, 7) >= 3; }, 5000)) << "timer 7 fired";
}

// A message that runs a modal loop does not hold up the messages queued behind it.
MResult modalOpenerProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    // Recorded before it is acted on, so the message that opens the dialog is in the list while
    // its dialog is still up.
    seen.push_back({hwnd, msg, mp1, mp2});
    // Does not return until the dialog is dismissed, which leaves this call waiting on the stack
    // while later messages come in.
    if (msg == WM_USER + 5) (void)dialogBox(HWND_DESKTOP, hwnd, defDlgProc, 9001, 0);
    // Ends the dialog opened by WM_USER + 5 from inside its loop. The list is checked first
    // because back() on an empty one is undefined.
    if (msg == WM_USER + 6 && !modalDialogs().empty()) dismissDialog(modalDialogs().back(), DID_OK);
    return msg == WM_PAINT ? defWindowProc(hwnd, msg, mp1, mp2) : 0;
}

TEST_F(BackendTest, MessagesQueuedBehindAModalLoopRunInsideIt) {
    ResourceTables tables;
    tables.dialog = testTemplates;
    setResourceTables(tables);
    WindowSpec desc;
    desc.proc = modalOpenerProc;
    Hwnd w = createWindow(desc);
    // The three are queued in this order before the loop runs. The first opens the dialog, the
    // second has to be handled inside its loop to close it, and the third shows that the queue
    // goes on after that.
    post(w, WM_USER + 5);
    post(w, WM_USER + 6);
    post(w, WM_USER + 7);
    bool rescued = false;
    // If WM_USER + 6 never gets through, the dialog would stay up for good. After ten seconds this
    // closes it and notes that it had to; with no dialog open it does nothing.
    QTimer::singleShot(10000, [&] {
        if (modalDialogs().empty()) return;
        rescued = true;
        dismissDialog(modalDialogs().back(), DID_CANCEL);
    });
    EXPECT_TRUE(waitUntil([] { return countSeen(WM_USER + 7) == 1; }));
    EXPECT_FALSE(rescued) << "the message behind the modal dialog waited for it";
    EXPECT_TRUE(modalDialogs().empty());
}

// Dialog 9001: the controls of the test below. Positions from the dialog's lower left corner.
const DialogTemplate testDialog = {
    9001,
    "Controls",
    400,
    300,
    FS_DIALOG,
    {
        {WindowClass::CheckBox, 10, "Three", 10, 270, 120, 20, WS_VISIBLE | BS_AUTO | BS_3STATE},
        {WindowClass::RadioButton, 11, "A", 10, 245, 60, 20, WS_VISIBLE | WS_GROUP | BS_AUTO},
        {WindowClass::RadioButton, 12, "B", 70, 245, 60, 20, WS_VISIBLE | BS_AUTO},
        {WindowClass::RadioButton, 13, "C", 130, 245, 60, 20, WS_VISIBLE | BS_AUTO},
        {WindowClass::Entry, 20, "", 10, 215, 150, 24, WS_VISIBLE},
        {WindowClass::ListBox, 30, "", 10, 60, 150, 140, WS_VISIBLE | LS_EXTENDEDSEL | LS_HORZSCROLL},
        {WindowClass::SpinButton, 40, "", 200, 215, 80, 24, WS_VISIBLE},
        {WindowClass::ScrollBar, 50, "", 370, 60, 20, 200, WS_VISIBLE | SBS_VERT},
        {WindowClass::ComboBox, 60, "", 200, 170, 120, 28, WS_VISIBLE | CBS_DROPDOWNLIST},
        {WindowClass::PushButton, 70, "Set", 10, 10, 80, 30, WS_VISIBLE | BS_DEFAULT},
    },
};

// Installed as the dialog lookup in the resource tables. The template is a constant of static
// lifetime, so the pointer stays good; other ids give null.
const DialogTemplate* testTemplates(uint16_t id) { return id == 9001 ? &testDialog : nullptr; }

// Records everything and passes it on to the default dialog procedure, apart from WM_CLOSE.
MResult testDialogProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    seen.push_back({hwnd, msg, mp1, mp2});
    // The owner of the scroll bar moves it a line at a time.
    if (msg == WM_VSCROLL && shortHigh(mp2) == SB_LINEDOWN) {
        // Only the line step down is acted on. A page step is recorded but moves nothing, and the
        // test uses that to show that the slider follows the owner and not the mouse.
        Hwnd bar = windowFromId(hwnd, 50);
        scrollSet(bar, scrollPos(bar) + 1, 0, 10);
    }
    // WM_CLOSE is swallowed, so the dialog survives the Esc key and the test can go on using it
    // until it destroys it itself.
    return msg == WM_CLOSE ? 0 : defDlgProc(hwnd, msg, mp1, mp2);
}

// The Qt widget behind a control of the dialog, or null if it is not of class W, so the type asked
// for is checked too.
template <class W>
W* widget(Hwnd dlg, uint16_t id) {
    return qobject_cast<W*>(qtWidget(windowFromId(dlg, id)));
}

TEST_F(BackendTest, ControlsMirrorTheirRecordAndReportTheUser) {
    ResourceTables tables;
    tables.dialog = testTemplates;
    setResourceTables(tables);
    Hwnd dlg = loadDialog(HWND_DESKTOP, 0, testDialogProc, 9001, 0);
    ASSERT_NE(dlg, 0u);
    showWindow(dlg, true);

    // A check box with three states goes 0, 1, 2, 0; the widget shows what the record holds.
    auto* check = widget<QCheckBox>(dlg, 10);
    ASSERT_NE(check, nullptr);
    // What the widget should show after each click. From unchecked the record goes (i + 1) % 3,
    // that is 1, 2, 0, beside checked, partly checked and unchecked.
    const Qt::CheckState states[] = {Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked};
    for (int i = 0; i < 3; ++i) {
        check->click();
        EXPECT_EQ(queryCheck(dlg, 10), (i + 1) % 3);
        EXPECT_EQ(check->checkState(), states[i]);
    }
    EXPECT_EQ(countSeen(WM_CONTROL, 10, BN_CLICKED), 3u);

    // Radio buttons: one of the group at a time, in the record and on the screen.
    widget<QRadioButton>(dlg, 11)->click();
    // WS_GROUP on button 11 opens the group and 12 and 13 belong to it, so choosing 12 must clear
    // 11.
    widget<QRadioButton>(dlg, 12)->click();
    EXPECT_EQ(queryCheck(dlg, 11), 0);
    EXPECT_EQ(queryCheck(dlg, 12), 1);
    EXPECT_FALSE(widget<QRadioButton>(dlg, 11)->isChecked());
    EXPECT_TRUE(widget<QRadioButton>(dlg, 12)->isChecked());

    // An entry field keeps to its text limit; typed text reaches the record with EN_CHANGE.
    Hwnd entry = windowFromId(dlg, 20);
    setTextLimit(entry, 5);
    auto* edit = widget<QLineEdit>(dlg, 20);
    EXPECT_EQ(edit->maxLength(), 5);
    // Seven keys against a limit of five: f and g change nothing, so they must not be reported
    // either, and EN_CHANGE comes five times.
    for (char ch : std::string("abcdefg")) sendKey(edit, Qt::Key_A + (ch - 'a'), QString(QChar(ch)));
    EXPECT_EQ(windowText(entry), "abcde");
    EXPECT_EQ(countSeen(WM_CONTROL, 20, EN_CHANGE), 5u);
    setWindowText(entry, "xy");
    EXPECT_EQ(edit->text(), QStringLiteral("xy"));
    EXPECT_EQ(countSeen(WM_CONTROL, 20, EN_CHANGE), 5u) << "the program's own text is no user edit";

    // A list box with extended selection: the user's selection becomes the record's, item by item.
    Hwnd list = windowFromId(dlg, 30);
    for (const char* item : {"SONG.VR", "DEMO.MID", "TAKE.VR", "BASS.MID"}) listInsert(list, LIT_END, item);
    auto* lw = widget<QListView>(dlg, 30);
    QCoreApplication::processEvents();  // the view follows a burst of changes once it is over
    // Checked before the rows are used, since the view takes the inserts only when events are
    // processed.
    ASSERT_EQ(lw->model()->rowCount(), 4);
    EXPECT_EQ(lw->model()->index(1, 0).data().toString(), QStringLiteral("DEMO.MID"));
    // Select adds to the selection without clearing it, as an extended selection needs; items 1
    // and 3 end up chosen together.
    lw->selectionModel()->select(lw->model()->index(1, 0), QItemSelectionModel::Select);
    lw->selectionModel()->select(lw->model()->index(3, 0), QItemSelectionModel::Select);
    EXPECT_EQ(listSelection(list), 1);
    // The search goes on after item 1, so it finds item 3; without a start it gives the first
    // selected item.
    EXPECT_EQ(listSelection(list, 1), 3);
    EXPECT_EQ(countSeen(WM_CONTROL, 30, LN_SELECT), 2u);
    // The other direction: the program takes item 1 out of the record, and the view must follow
    // without losing item 3.
    listSelect(list, 1, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lw->selectionModel()->isSelected(lw->model()->index(1, 0)));
    EXPECT_TRUE(lw->selectionModel()->isSelected(lw->model()->index(3, 0)));

    // A spin button with negative limits.
    Hwnd spin = windowFromId(dlg, 40);
    // The limits come first, so that -7 already lies inside them when it is set.
    spinSetLimits(spin, -20, -5);
    spinSetValue(spin, -7);
    auto* sb = widget<QSpinBox>(dlg, 40);
    EXPECT_EQ(sb->minimum(), -20);
    EXPECT_EQ(sb->maximum(), -5);
    EXPECT_EQ(sb->value(), -7);
    // stepBy is what the arrows of the widget use, so it counts as the user's step: -7 becomes -8
    // with one arrow and one change notification. A count of one also shows that setting -7 from
    // the program was not reported.
    sb->stepBy(-1);
    EXPECT_EQ(spinValue(spin), -8);
    EXPECT_EQ(countSeen(WM_CONTROL, 40, SPBN_DOWNARROW), 1u);
    EXPECT_EQ(countSeen(WM_CONTROL, 40, SPBN_CHANGE), 1u);

    // A scroll bar's line and page steps go to the owner; the slider moves where the owner puts it.
    Hwnd bar = windowFromId(dlg, 50);
    scrollSet(bar, 5, 0, 10);
    auto* qbar = widget<QScrollBar>(dlg, 50);
    EXPECT_EQ(qbar->value(), 5);
    // Acts as a click on the bar's arrow. The owner gets SB_LINEDOWN and sets the position from 5
    // to 6, which the widget then shows.
    qbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(qbar->value(), 6);
    // The owner gets SB_PAGEUP and does nothing, so the widget must be back at 6 and not a page
    // further up.
    qbar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(qbar->value(), 6) << "the owner did not move it on a page step";
    EXPECT_EQ(scrollPos(bar), 6);
    ASSERT_EQ(countSeen(WM_VSCROLL), 2u);
    // The page step was the last thing to happen, so its message is the last entry.
    EXPECT_EQ(shortHigh(seen[seen.size() - 1].mp2), SB_PAGEUP);

    // A combination box: the down key chooses the next item (CBN_LBSELECT).
    Hwnd combo = windowFromId(dlg, 60);
    for (const char* item : {"Black", "Blue", "Red"}) listInsert(combo, LIT_END, item);
    listSelect(combo, 0, true);
    auto* cb = widget<QComboBox>(dlg, 60);
    EXPECT_EQ(cb->currentIndex(), 0);
    sendKey(cb, Qt::Key_Down);
    EXPECT_EQ(listSelection(combo), 1);
    EXPECT_EQ(windowText(combo), "Blue");
    // At least two: listSelect and the down key each cause one. Here the program's own choice is
    // reported as well, unlike text set in the entry field.
    EXPECT_GE(countSeen(WM_CONTROL, 60, CBN_LBSELECT), 2u);

    // Enter presses the default push button; Esc closes the dialog.
    sendKey(qtWidget(dlg), Qt::Key_Return);
    EXPECT_EQ(countSeen(WM_COMMAND, 70), 1u);
    sendKey(qtWidget(dlg), Qt::Key_Escape);
    EXPECT_EQ(countSeen(WM_CLOSE), 1u);

    // The dialog is still there because its procedure swallowed WM_CLOSE, so the check box pointer
    // from the start remains valid.
    enableItem(dlg, 10, false);
    EXPECT_FALSE(check->isEnabled());
    destroyWindow(dlg);
}

// A colour at a y-up point of a window h pixels high.
QRgb at(const QImage& image, int32_t x, int32_t y) { return image.pixel(x, image.height() - 1 - y) & 0xFFFFFF; }

TEST_F(BackendTest, DrawingLandsOnTheCanvasYUp) {
    registerResources();  // the bitmap comes through the window layer's resource tables
    WindowSpec desc;
    desc.proc = recordingProc;
    desc.style = WS_VISIBLE;
    desc.cx = 100;
    desc.cy = 80;
    Hwnd w = createWindow(desc);
    ASSERT_NE(w, 0u);
    // Drawing is done between getPs and releasePs, and the picture is taken after the release.
    Ps ps = getPs(w);
    eraseWindow(ps);
    // The right and top edges of a rectangle are not part of it: this one covers 0 to 9 in both
    // directions.
    fillRect(ps, {0, 0, 10, 10}, CLR_RED);
    setColor(ps, CLR_BLUE);
    moveTo(ps, {20, 0});
    // A box, by contrast, includes its end corner: from (20, 0) to (29, 9) it is ten pixels wide,
    // and the probes check (29, 9) and its neighbour (30, 9).
    boxTo(ps, {29, 9}, true);
    setColor(ps, CLR_GREEN);
    moveTo(ps, {40, 0});
    lineTo(ps, {40, 30});
    // The text is empty, so only the clearing of the rectangle shows. It has to come before the
    // marker, which lies inside it.
    drawText(ps, {50, 0, 90, 20}, "", CLR_RED, CLR_YELLOW, DT_ERASERECT);
    // Nothing else was drawn here, so inverting the white left by eraseWindow gives black.
    invertRect(ps, {0, 40, 10, 50});
    drawBitmap(ps, BMP_BEAT_ON, {60, 40, 92, 72});
    setColor(ps, CLR_BLACK);
    drawMarker(ps, {80, 10}, Marker::SolidSquare);
    // With a width of 3 the left edge takes x 20 to 22: black at 20, red further in, and the
    // inside untouched. The probes look at 20, 22 and 30.
    drawBorder(ps, {20, 40, 40, 60}, 3, CLR_BLACK, CLR_RED);
    releasePs(ps);
    QImage image = qtWidget(w)->grab().toImage();
    // The image must have one pixel for each window point, otherwise the probes would look in the
    // wrong places.
    ASSERT_EQ(image.size(), QSize(100, 80));

    // A point in y-up coordinates and the colour expected there, without alpha. With a height of
    // 80, y 5 is read from image row 80 - 1 - 5 = 74.
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t rgb;
    };
    const Probe probes[] = {
        {"fill at the bottom", 5, 5, colorRgb(CLR_RED)},
        {"above the fill", 5, 15, colorRgb(CLR_WHITE)},
        {"box", 25, 5, colorRgb(CLR_BLUE)},
        {"box corner, included", 29, 9, colorRgb(CLR_BLUE)},
        {"beside the box", 30, 9, colorRgb(CLR_WHITE)},
        {"line", 40, 15, colorRgb(CLR_GREEN)},
        {"cleared text rectangle", 55, 5, colorRgb(CLR_YELLOW)},
        {"inverted white", 5, 45, 0x000000},
        {"bitmap", 76, 56, 0x20E040},
        {"marker", 80, 10, colorRgb(CLR_BLACK)},
        {"border, outer line", 20, 50, colorRgb(CLR_BLACK)},
        {"border, inner part", 22, 50, colorRgb(CLR_RED)},
        {"inside the border", 30, 50, colorRgb(CLR_WHITE)},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(image, p.x, p.y), p.rgb) << p.what;
}

TEST_F(BackendTest, FrameMenuKeysMouseAndSizeReachTheClient) {
    // The menu and the accelerators of RES_MAIN come from the resource tables, so these must be
    // registered before the frame is made.
    registerResources();
    FrameSpec fs;
    fs.flags = FCF_TITLEBAR | FCF_MENU | FCF_SIZEBORDER | FCF_ACCELTABLE;
    fs.resourceId = RES_MAIN;
    fs.title = "Menu test";
    fs.clientProc = recordingProc;
    fs.pos = {0, 0, 400, 300};
    Hwnd client = 0;
    Hwnd frame = createFrame(fs, &client);
    ASSERT_NE(frame, 0u);
    setWindowPos(frame, {10, 10, 400, 300});
    showWindow(frame, true);
    auto* mw = qobject_cast<QMainWindow*>(qtWidget(frame));
    ASSERT_NE(mw, nullptr);
    QWidget* cw = qtWidget(client);
    ASSERT_TRUE(waitUntil([&] { return cw->isVisible(); }, 5000));
    // The client has the full size given for the frame: the menu bar takes nothing away from it.
    EXPECT_EQ(cw->size(), QSize(400, 300));
    // The frame's place is y-up from the bottom of the screen's available area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(mw->geometry().x() - area.x(), 10);
    // Qt counts downwards from the top, so the height left below the window is compared with the y
    // that was set.
    EXPECT_EQ(area.y() + area.height() - (mw->geometry().y() + mw->geometry().height()), 10);

    // Looks through the direct entries of each top menu by their exact text, with the & that marks
    // the access key; null if there is no such entry.
    auto action = [&](const QString& text) -> QAction* {
        for (QAction* top : mw->menuBar()->actions()) {
            if (!top->menu()) continue;
            for (QAction* a : top->menu()->actions()) {
                if (a->text() == text) return a;
            }
        }
        return nullptr;
    };
    QAction* index = action(QStringLiteral("&Index display"));
    QAction* jumbo = action(QStringLiteral("&Jumbo measure display"));
    QAction* save = action(QStringLiteral("&Save   S"));
    // Checked together before use, so that a renamed menu entry ends the test here and not in a
    // null pointer.
    ASSERT_TRUE(index && jumbo && save);
    EXPECT_TRUE(index->isChecked());
    EXPECT_FALSE(jumbo->isChecked());
    setMenuItemChecked(frame, CMD_JUMBO, true);
    setMenuItemEnabled(frame, CMD_SAVE, false);
    EXPECT_TRUE(jumbo->isChecked());
    EXPECT_FALSE(save->isEnabled());
    // The program decides the check mark: a command that does not change it leaves it as it was.
    index->trigger();
    // Qt flips the mark of a checkable action when it is triggered. recordingProc does nothing
    // with the command, so the flip has to be undone.
    EXPECT_TRUE(index->isChecked());
    EXPECT_EQ(countSeen(WM_COMMAND, CMD_INDEX_DISPLAY), 1u);
    EXPECT_EQ(shortLow(seen.back().mp2), CMDSRC_MENU);

    // Keys on the client: accelerators first, other characters as WM_CHAR, F1 asks for help.
    seen.clear();
    // P, Space and Esc are accelerators and must arrive as commands. The single WM_CHAR counted
    // below shows that they do not come a second time as characters.
    sendKey(cw, Qt::Key_P, QStringLiteral("p"));
    sendKey(cw, Qt::Key_Space, QStringLiteral(" "));
    sendKey(cw, Qt::Key_Escape);
    sendKey(cw, Qt::Key_1, QStringLiteral("1"));
    sendKey(cw, Qt::Key_F1);
    EXPECT_EQ(countSeen(WM_COMMAND, BTN_PLAY), 1u);
    EXPECT_EQ(countSeen(WM_COMMAND, BTN_PAUSE), 1u);
    EXPECT_EQ(countSeen(WM_COMMAND, BTN_NOTES_OFF), 1u);
    ASSERT_EQ(countSeen(WM_CHAR), 1u);
    for (const Seen& s : seen) {
        if (s.msg == WM_CHAR) {
            // The character is in the low half of mp2, whereas mp1 is what countSeen looks at;
            // hence the loop.
            EXPECT_EQ(shortLow(s.mp2), '1');
        }
    }
    EXPECT_EQ(countSeen(WM_HELP), 1u);

    // The mouse in y-up points; a right click is the system's button-2 click.
    seen.clear();
    // A point in Qt's coordinates, counted from the top of the client area.
    const QPointF p(30, 20);
    for (auto [type, button] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                {QEvent::MouseButtonDblClick, Qt::LeftButton},
                                {QEvent::MouseButtonPress, Qt::RightButton},
                                {QEvent::MouseButtonRelease, Qt::RightButton}}) {
        // Sent straight to the client widget, so the result does not depend on where the real
        // pointer is.
        QMouseEvent e(type, p, cw->mapToGlobal(p), button, button, Qt::NoModifier);
        QApplication::sendEvent(cw, &e);
    }
    ASSERT_EQ(countSeen(WM_BUTTON1DBLCLK), 1u);
    for (const Seen& s : seen) {
        if (s.msg == WM_BUTTON1DBLCLK) {
            EXPECT_EQ(shortLow(s.mp1), 30);
            // The client is 300 high, so row 20 from the top is y 279 from the bottom.
            EXPECT_EQ(shortHigh(s.mp1), 300 - 1 - 20);
        }
    }
    // The right button was pressed and released, and the pair must make one click, not two.
    EXPECT_EQ(countSeen(WM_BUTTON2CLICK), 1u);

    // The user makes the window larger: the client gets its new size once.
    seen.clear();
    mw->resize(mw->width() + 100, mw->height() + 50);
    // Qt may deliver the resize later, so wait for the record to show the new width: 400 + 100.
    ASSERT_TRUE(waitUntil([&] { return windowPos(client).cx == 500; }, 5000));
    EXPECT_EQ(windowPos(client).cy, 350);
    EXPECT_EQ(windowPos(frame).cx, 500);
    // Frame and client both change size, but the client must hear of it once and not for each step
    // in between.
    EXPECT_EQ(countSeen(WM_SIZE), 1u);
    EXPECT_EQ(cw->size(), QSize(500, 350));
    destroyWindow(frame);
}

TEST_F(BackendTest, FontDialogReturnsTheChosenFont) {
    QString title;
    // Set up before the call, because chooseFont does not return until the dialog is closed; the
    // timer fires inside the dialog's own loop.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFontDialog*>(w);
            if (!d || !d->isVisible()) continue;
            // Kept for a check after the dialog has gone.
            title = d->windowTitle();
            QFont f(QStringLiteral("DejaVu Sans Mono"));
            f.setPointSize(12);
            f.setBold(true);
            d->setCurrentFont(f);
            d->accept();
        }
    });
    FontChoice choice;
    ASSERT_TRUE(chooseFont(0, "Vorlane/2 Font Selection", choice));
    EXPECT_EQ(title, QStringLiteral("Vorlane/2 Font Selection"));
    EXPECT_EQ(choice.family, "DejaVu Sans Mono");
    EXPECT_EQ(choice.pointSize, 12);
    EXPECT_TRUE(choice.bold);

    // The second round cancels the dialog, which must return false and leave the caller's choice
    // as it was.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFontDialog*>(w); d && d->isVisible()) d->reject();
        }
    });
    // A copy that already holds a font, so a cancelled dialog that overwrote it would be noticed.
    FontChoice unchanged = choice;
    EXPECT_FALSE(chooseFont(0, "Vorlane/2 Font Selection", unchanged));
    EXPECT_EQ(unchanged.family, "DejaVu Sans Mono");
}

TEST_F(BackendTest, HelpShowsThePanelAndFollowsItsLinks) {
    registerResources();  // the pages come through the window layer's resource tables
    uiBackend().showHelp(HELP_MAIN);
    QTextBrowser* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The help window is found by its class, and only if it is visible.
        if (auto* b = qobject_cast<QTextBrowser*>(w); b && b->isVisible()) help = b;
    }
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Vorlane/2"));
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("Main Display")));
    // Emitting the signal does what a click on a link does; the link's address is the name of the
    // page to show.
    emit help->anchorClicked(QUrl(QStringLiteral("keys")));
    EXPECT_TRUE(help->toPlainText().startsWith(QStringLiteral("Keys")));
    // A link to a page that does not exist keeps the page.
    emit help->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
    // The text still starts with the page shown before, so the failed lookup neither emptied the
    // window nor went back to the main page.
    EXPECT_TRUE(help->toPlainText().startsWith(QStringLiteral("Keys")));
    help->close();
}

}  // namespace
}  // namespace vrl::test

// Each dialog of this folder on the Qt backend (offscreen): it opens, shows its controls and is
// written as a screenshot into the build folder (screenshots/dialog_<id>.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QImage>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "dialogs/window_song_sink.h"
#include "dialogs/control_panel.h"
#include "dialogs/ports_dialog.h"
#include "dialogs/preferences.h"
#include "dialogs/record_setup.h"
#include "dialogs/remote.h"
#include "dialogs/sysex.h"
#include "sequencer/transport.h"
#include "dialogs/utility.h"
#include "eventeditor/insert_dialogs.h"
#include "eventeditor/editor_state.h"
#include "eventeditor/event_list.h"
#include "sequencer/positioning.h"
#include "songfiles/song_file.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "ui/app_windows.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"
#include "dialogs/file_manager.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/script_responder.h"
#include "ui/qt/qt_backend.h"
#include "ui/window.h"
#include "tests/support/find_accessible.h"

#include <jack/jack.h>

#include "tests/driver/jack_rig.h"
#include "tests/support/older_driver.h"
#include "tests/support/vorlane_process.h"

namespace vrl {

namespace {

namespace fs = std::filesystem;

// Runs each dialog and the track editor with real Qt widgets and checks them from outside: through
// screenshots, key events and the accessibility interface. One QApplication, window layer and
// simulated device link are set up for the whole suite, so song, settings, transport and editor
// state are shared between tests, and a test that changes them has to leave them usable for the
// next. A test loads a dialog, lets shoot() show and picture it, acts on it, then compares the
// program's own state with what Qt reports. Messages pass through two queues, the program's and
// Qt's, so settle() has to run between an action and the check of its result.
class QtDialogs : public ::testing::Test {
protected:
    // The order matters. The platform is chosen before QApplication reads it, QApplication exists
    // before the backend that makes widgets, and the resources and dialog templates are registered
    // before a test loads a dialog from them.
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, so they are static:
        // locals would be gone as soon as this function returned.
        static int argc = 1;
        static char name[] = "test_qt_dialogs";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        initWindowThread();
        installQtBackend();
        installScriptResponder();
        // Both beep settings go off so that a dialog that beeps neither sounds nor holds up the
        // run.
        setBeepSound(false);
        setBeepWaits(false);
        registerResources();
        registerDialogTemplates();
        defaultSettings(settings);
        openSimulatedLink();
        // One entry for each of the 16 tracks, all given the default size; clearSong() comes after
        // the allocation, so it works on buffers that exist.
        int32_t sizes[16];
        for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        clearSong();
        shots = fs::path(VRL_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
    }
    static void TearDownTestSuite() {
        // The reverse of the setup: windows go first, then the backend that serves them, and
        // QApplication last, because a QWidget must not outlive it.
        resetWindowLayer();
        uninstallQtBackend();
        freeTrackBuffers();
        delete app;
        app = nullptr;
    }
    // Work still queued when a test ends, such as the messages that follow destroyWindow(), is
    // handled here, so that it does not arrive in the middle of the next test.
    void TearDown() override { settle(); }

    // Handles the waiting messages of both queues. A program message can cause a Qt event and the
    // other way round, so one pass is not enough; five alternating rounds let such chains run out.
    // It does not wait for time to pass, so anything driven by a timer needs a clock loop, as in
    // pressAccessible().
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            pumpMessages();
            QApplication::processEvents();
        }
    }

    // Shows the dialog, checks its controls have widgets, and writes its screenshot.
    static void shoot(Hwnd dlg, uint16_t id) {
        // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
        // with its next statement.
        ASSERT_NE(dlg, 0u);
        showWindow(dlg, true);
        settle();
        QWidget* w = qtWidget(dlg);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // The template gives the smallest acceptable size: the widget may be larger than cx by cy,
        // for instance where fonts need more room, but a smaller one would cut off controls.
        const DialogTemplate* t = auxDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        EXPECT_GE(w->width(), t->cx);
        EXPECT_GE(w->height(), t->cy);
        for (const ControlTemplate& c : t->controls) {
            // Controls with the id ID_LABEL are passed over, here and in both accessibility
            // checks, so a template control needs an id of its own to be covered.
            if (c.id == ID_LABEL) continue;
            EXPECT_NE(qtWidget(windowFromId(dlg, c.id)), nullptr) << "control " << c.id;
        }
        // grab() renders the widget into a pixmap itself, so it works on the offscreen platform,
        // where there is no display to copy from.
        QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull());
        fs::path file = shots / ("dialog_" + std::to_string(id) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
        // A floor on the file size: a save can succeed and still leave a picture with next to
        // nothing in it.
        EXPECT_GT(fs::file_size(file), 1000u);
    }

    // Every control of the dialog is reached by Tab and announced with its role and a name, as a
    // screen reader finds it through Qt's accessibility interface.
    static void checkAccessible(Hwnd dlg, uint16_t id) {
        const DialogTemplate* t = auxDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        for (const ControlTemplate& c : t->controls) {
            if (c.id == ID_LABEL) continue;
            SCOPED_TRACE(c.id);
            QWidget* w = qtWidget(windowFromId(dlg, c.id));
            ASSERT_NE(w, nullptr);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty());
            // The role stays NoRole for a window class that the switch does not list, and the
            // comparison below then fails for a normal control. A dialog with a new kind of
            // control, a spin button for example, needs its case added here first.
            QAccessible::Role role = QAccessible::NoRole;
            switch (c.wclass) {
            case WindowClass::PushButton: role = QAccessible::Button; break;
            case WindowClass::CheckBox: role = QAccessible::CheckBox; break;
            case WindowClass::RadioButton: role = QAccessible::RadioButton; break;
            case WindowClass::Entry: role = QAccessible::EditableText; break;
            case WindowClass::ListBox: role = QAccessible::List; break;
            case WindowClass::StaticText: role = QAccessible::StaticText; break;
            default: break;
            }
            EXPECT_EQ(a->role(), role);
            // Static text is announced but takes no input, so it alone is excused from being
            // reachable by Tab.
            if (c.wclass != WindowClass::StaticText) {
                EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
            }
            if (c.wclass == WindowClass::RadioButton || c.wclass == WindowClass::CheckBox) {
                // The state a screen reader hears must agree with the one the program holds. Any
                // value other than 0 counts as checked, so the third state of a three-state box,
                // 2, is expected to be reported as checked too.
                EXPECT_EQ(a->state().checked, queryCheck(dlg, c.id) != 0);
            }
        }
    }

    // Owned by the suite: made in SetUpTestSuite() and deleted in TearDownTestSuite(), with no
    // test making one of its own, since Qt allows a single application object at a time.
    static QApplication* app;
    // The screenshot folder, as a path under the build folder. It stays valid when a test changes
    // the current directory, provided that VRL_BINARY_DIR is absolute.
    static fs::path shots;
};

QApplication* QtDialogs::app = nullptr;
fs::path QtDialogs::shots;

TEST_F(QtDialogs, ControlPanel) {
    // The open function returns nothing that is used here; the handle of the new window is read
    // from appWindows, as in the preferences and data trace tests.
    openControlPanel();
    shoot(appWindows.controlPanel, DLG_CONTROL_PANEL);
    destroyWindow(appWindows.controlPanel);
}

TEST_F(QtDialogs, FileManager) {
    char tmpl[] = "/tmp/vrl-qt-files-XXXXXX";
    // mkdtemp() writes the unique name over the X characters in tmpl, which is why that is a
    // writable array and not a pointer to a literal.
    std::string dir = ::mkdtemp(tmpl);
    // The file manager shows the current directory of the process, which all tests share, so the
    // old one is kept and put back at the end.
    std::string old = fs::current_path().string();
    // Three long folder names make a path too long for the dialog's path field, which is what
    // brings out the shortened form checked below.
    fs::path deep = fs::path(dir) / "a-folder-with-a-long-name" / "another-level" / "songs-of-this-year";
    fs::create_directories(deep);
    fs::current_path(deep);
    for (const char* f : {"BALLAD.VR", "demo-song.mid", "TWINKLE.MID"}) std::ofstream(f) << "x";
    fs::create_directory("takes");
    openFileManager();
    std::string path = itemText(fileManager.window, FM_PATH);
    // A path that does not fit loses its front, not its end: the text starts with three dots and
    // still closes with the folder the user is in.
    EXPECT_EQ(path.substr(0, 3), "...") << path;
    // 19 is the length of "/songs-of-this-year", slash included, so this compares exactly the tail
    // of the shown path.
    EXPECT_EQ(path.substr(path.size() - 19), "/songs-of-this-year");
    shoot(fileManager.window, DLG_FILE_MANAGER);
    destroyWindow(fileManager.window);
    // The process leaves the temporary folder before the folder is removed, so that later tests do
    // not run in a directory that no longer exists.
    fs::current_path(old);
    fs::remove_all(dir);
}

// File names are the file system's UTF-8 bytes: listed, typed and saved as they are.
TEST_F(QtDialogs, FileManagerKeepsUtf8Names) {
    char tmpl[] = "/tmp/vrl-qt-utf8-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string old = fs::current_path().string();
    fs::current_path(dir);
    // Written as bytes so that the test does not depend on the encoding of the source: CE A9 is
    // the omega, C3 BC the u with two dots and C3 AF the i with two dots.
    const std::string listed = "\xCE\xA9mega \xC3\xBCn\xC3\xAF.mid";  // "Ωmega ünï.mid"
    std::ofstream(listed) << "x";
    openFileManager();
    Hwnd dlg = fileManager.window;
    showWindow(dlg, true);
    settle();
    auto* files = qobject_cast<QAbstractItemView*>(qtWidget(windowFromId(dlg, FM_FILES)));
    ASSERT_NE(files, nullptr);
    // The folder was empty before the one file was written, so a single row is expected, and row 0
    // must be that file.
    ASSERT_EQ(files->model()->rowCount(), 1);
    EXPECT_EQ(files->model()->data(files->model()->index(0, 0)).toString(), QString::fromUtf8(listed.c_str()));

    auto* name = qobject_cast<QLineEdit*>(qtWidget(windowFromId(dlg, FM_NAME)));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // With the whole field selected, the first typed character replaces what was there and the
    // rest are added after it.
    name->selectAll();
    // One key press per QChar, with key code 0 and only the text set, which is what the line edit
    // inserts. The characters used each fit in one QChar. The literal is split before "code"
    // because a hex escape takes in every hex digit that follows: "\xAFc" would be read as one
    // escape.
    for (const QChar ch : QString::fromUtf8("Sunday \xC3\xBCn\xC3\xAF" "code")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(name, &press);
    }
    settle();
    EXPECT_EQ(itemText(dlg, FM_NAME), "Sunday \xC3\xBCn\xC3\xAF" "code") << "the program reads the typed UTF-8";
    auto* save = qobject_cast<QAbstractButton*>(qtWidget(windowFromId(dlg, FM_SAVE)));
    ASSERT_NE(save, nullptr);
    // The name was typed without an extension. Saving adds ".VR", both to the file on disk and to
    // the text in the name field, and the two checks below look at each.
    save->click();
    settle();
    EXPECT_TRUE(fs::exists("Sunday \xC3\xBCn\xC3\xAF" "code.VR")) << "the name on disk is the typed UTF-8";
    EXPECT_EQ(name->text(), QString::fromUtf8("Sunday \xC3\xBCn\xC3\xAF" "code.VR"));
    settle();
    EXPECT_TRUE(qtWidget(dlg)->grab().save(QString::fromStdString((shots / "dialog_1100_utf8.png").string())));
    destroyWindow(dlg);
    fs::current_path(old);
    fs::remove_all(dir);
}

TEST_F(QtDialogs, Preferences) {
    openPreferences();
    shoot(appWindows.preferences, DLG_PREFERENCES);
    destroyWindow(appWindows.preferences);
}

TEST_F(QtDialogs, ColourOptions) {
    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, SPECFUNCMsgProc, DLG_COLOURS, DLG_COLOURS);
    // Clicked before the screenshot, so the picture shows the dialog with this choice made and not
    // just as it opens.
    userClick(windowFromId(dlg, CO_MEASURE_LINE));
    shoot(dlg, DLG_COLOURS);
    destroyWindow(dlg);
}

TEST_F(QtDialogs, DataTrace) {
    openDataTrace();
    Hwnd dlg = appWindows.trace;
    // Both boxes are clicked before anything is sent, so the command and the outgoing bytes below
    // are traced from the start.
    userClick(windowFromId(dlg, TR_COMMANDS));
    userClick(windowFromId(dlg, TR_OUTGOING));
    (void)sendCommand(MPU_SEND_MESSAGE, 0);
    // C9 00 is a MIDI program change on channel 10 to program 0. The first byte is only queued;
    // the second is sent with the flush flag.
    sendByte(0xC9, SEND_QUEUE);
    sendByte(0x00, SEND_QUEUE_FLUSH);
    // The traced lines reach the list box through this call, so it comes before the count. The
    // count is exact: one extra line from other traffic would fail the test as well as a missing
    // one.
    pumpTraceLines();
    EXPECT_EQ(listCount(windowFromId(dlg, TR_LIST)), 4);
    shoot(dlg, DLG_TRACE);
    destroyWindow(dlg);
}

// What a screen reader finds: every control of the dialog with its role and a name.
void expectAccessible(Hwnd dlg, uint16_t id) {
    const DialogTemplate* t = auxDialogTemplate(id);
    ASSERT_NE(t, nullptr);
    for (const ControlTemplate& c : t->controls) {
        if (c.id == ID_LABEL) continue;
        SCOPED_TRACE(testing::Message() << "dialog " << id << " control " << c.id << " \"" << c.text << "\"");
        QWidget* w = qtWidget(windowFromId(dlg, c.id));
        ASSERT_NE(w, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        // Unlike checkAccessible(), this switch knows spin buttons but neither list boxes nor
        // static text, so the two checks are not interchangeable: a class without a case expects
        // NoRole.
        QAccessible::Role role = QAccessible::NoRole;
        switch (c.wclass) {
        case WindowClass::PushButton: role = QAccessible::Button; break;
        case WindowClass::CheckBox: role = QAccessible::CheckBox; break;
        case WindowClass::RadioButton: role = QAccessible::RadioButton; break;
        case WindowClass::SpinButton: role = QAccessible::SpinBox; break;
        case WindowClass::Entry: role = QAccessible::EditableText; break;
        default: break;
        }
        EXPECT_EQ(a->role(), role);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << "no name";
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << "not reachable by keyboard";
    }
}

TEST_F(QtDialogs, InsertChooserAndDialogs) {
    for (uint16_t id : {DLG_INSERT_CHOOSER, DLG_INSERT_TRANSFER, DLG_INSERT_REST, DLG_INSERT_PROGRAM, DLG_INSERT_GENERIC,
                        DLG_INSERT_TEXT, DLG_INSERT_COMMAND, DLG_INSERT_INITIATE}) {
        SCOPED_TRACE(id);
        // The chooser has a message procedure of its own, while the seven insert dialogs share
        // one; the pairing is the same in the loop over names below.
        Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, id == DLG_INSERT_CHOOSER ? E1MsgProc : E3MsgProc, id, 0);
        shoot(dlg, id);
        expectAccessible(dlg, id);
        destroyWindow(dlg);
    }
    // Fields are named after their labels; the track boxes say which track they start.
    struct Named {
        // The dialog is part of the key because control ids are reused: ID_INSERT_SPIN1 is
        // "Repeats" in the transfer dialog and "#Measures" in the rest dialog.
        uint16_t dialog, id;
        const char* name;
    };
    // The ids of the track boxes run in sequence from ID_INITIATE_TRACK1, so adding 15 gives the
    // sixteenth box, "Track 16".
    for (const Named& n : {Named{DLG_INSERT_TRANSFER, ID_TRANSFER_TARGET, "Target"},
                           Named{DLG_INSERT_TRANSFER, ID_INSERT_SPIN1, "Repeats"},
                           Named{DLG_INSERT_REST, ID_INSERT_SPIN1, "#Measures"},
                           Named{DLG_INSERT_GENERIC, ID_INSERT_SPIN4, "Data 2"},
                           Named{DLG_INSERT_TEXT, ID_TEXT_ENTRY, "Text"},
                           Named{DLG_INSERT_COMMAND, ID_INSERT_SPIN3, "Transpose"},
                           Named{DLG_INSERT_INITIATE, ID_INITIATE_TARGET, "Target"},
                           Named{DLG_INSERT_INITIATE, ID_INITIATE_TRACK1 + 15, "Track 16"},
                           Named{DLG_INSERT_CHOOSER, ID_CHOOSE_PROGRAM, "Program Chg"}}) {
        Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, n.dialog == DLG_INSERT_CHOOSER ? E1MsgProc : E3MsgProc,
                              n.dialog, 0);
        settle();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(qtWidget(windowFromId(dlg, n.id)));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), n.name) << n.dialog << " " << n.id;
        destroyWindow(dlg);
    }
}

TEST_F(QtDialogs, SmallUtilityDialogs) {
    for (uint16_t id : {DLG_PROGRAM_CHANGE, DLG_TRACK_CHANNEL, DLG_TRACK_NAME, DLG_TRACK_SIZE}) {
        SCOPED_TRACE(id);
        // The id goes in twice, as the template to load and as the last argument, since one
        // message procedure serves all four dialogs.
        Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, UTILMsgProc, id, id);
        shoot(dlg, id);
        destroyWindow(dlg);
    }
}

using test::findAccessible;

// Presses a button as assistive technology does (an animated click, which lands a moment later).
bool pressAccessible(QAccessibleInterface* button) {
    // A null button gives false, so the result of findAccessible() can be passed in without a
    // check of its own; a missing, disabled or actionless button all fail the caller's test in the
    // same way.
    if (!button || !button->actionInterface() || button->state().disabled) return false;
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QElapsedTimer clock;
    clock.start();
    // The animated click lets go of the button on a timer, so this loop runs for 300 ms of real
    // time and serves both queues. The rounds of settle() could be over before the click has
    // landed.
    while (clock.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        pumpMessages();
    }
    return true;
}

// The list row of line i, checked by its name: the line's text (a separator is called so).
QAccessibleInterface* row(QAccessibleInterface* list, Hwnd listBox, int32_t i) {
    // An index past the last child gives null instead of asking Qt for a row that is not there.
    QAccessibleInterface* c = i < list->childCount() ? list->child(i) : nullptr;
    const std::string text = listItemText(listBox, i);
    // A separator is stored in the list box as the single character 7, which cannot be read aloud,
    // so its accessible name is expected to be the word instead. Both sides are trimmed before
    // they are compared, and a mismatch gives null, so the callers' null checks also check the
    // text.
    const QString want = text == "\x07" ? QStringLiteral("separator") : QString::fromStdString(text);
    return c && c->text(QAccessible::Name).trimmed() == want.trimmed() ? c : nullptr;
}

// The MIDI Ports dialog against a driver on a dummy JACK server, as a screen reader user drives it:
// the synth's ports are listed, one is chosen by keyboard and connected, then disconnected.
TEST_F(QtDialogs, MidiPortsByAccessibleNames) {
    std::string jackd;
    if (!test::findJackd(jackd)) GTEST_SKIP() << "jackd is not installed";
    jack_set_error_function(test::quietJack);
    jack_set_info_function(test::quietJack);
    test::JackServer server(jackd, "256");
    jack_client_t* synth = server.connect("vrlsynth");
    ASSERT_NE(synth, nullptr);
    // An input port of the synth receives MIDI, so it is the far end for VORLANE's output. JACK
    // names it client:port, which gives the "vrlsynth:in" expected in the list.
    jack_port_t* in = jack_port_register(synth, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(jack_activate(synth), 0);
    test::VorlaneProcess driver;
    // The driver is told to use ports that nobody has registered, so it starts with both
    // directions unconnected, and the first state text can be checked before the user chooses
    // anything.
    ASSERT_TRUE(test::startOn(server, driver, {"--midi-out", "jack:nothing-yet", "--midi-in", "jack:nothing-yet"}))
        << driver.file("stderr");
    // Replaces the suite's simulated link with one to the real driver process; the simulated one
    // is opened again at the end for the tests that follow.
    ASSERT_EQ(openDeviceLink(driver.socket), 0);

    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, PORTSMsgProc, DLG_PORTS, DLG_PORTS);
    shoot(dlg, DLG_PORTS);
    checkAccessible(dlg, DLG_PORTS);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qtWidget(dlg));
    QAccessibleInterface* list = findAccessible(root, QAccessible::List, QStringLiteral("MIDI Out ports"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(row(list, windowFromId(dlg, PD_OUT_LIST), 0), nullptr);
    EXPECT_EQ(listItemText(windowFromId(dlg, PD_OUT_LIST), 0), "vrlsynth:in");
    QAccessibleInterface* state = findAccessible(root, QAccessible::StaticText, QStringLiteral("MIDI Out connection"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(itemText(dlg, PD_OUT_STATE), "MIDI Out: not connected");

    // The port chosen by keyboard in the list, then Connect MIDI Out.
    auto* view = qobject_cast<QAbstractItemView*>(qtWidget(windowFromId(dlg, PD_OUT_LIST)));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    // Home moves to the first row and Space selects it. The Space event carries its text as a real
    // key press would.
    for (int k : {Qt::Key_Home, Qt::Key_Space}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(view, &press);
        settle();
    }
    EXPECT_EQ(listSelection(windowFromId(dlg, PD_OUT_LIST)), 0);
    ASSERT_TRUE(pressAccessible(findAccessible(root, QAccessible::Button, QStringLiteral("Connect MIDI Out"))));
    // Asked of JACK itself and not only of the dialog, so a dialog that merely changed its text
    // would not pass.
    EXPECT_TRUE(jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out"));
    EXPECT_EQ(itemText(dlg, PD_OUT_STATE), "MIDI Out: connected to vrlsynth:in");

    ASSERT_TRUE(pressAccessible(findAccessible(root, QAccessible::Button, QStringLiteral("Disconnect MIDI Out"))));
    EXPECT_FALSE(jack_port_connected_to(in, "VORLANE:VORLANE MIDI Out"));
    EXPECT_EQ(itemText(dlg, PD_OUT_STATE), "MIDI Out: not connected");
    EXPECT_EQ(itemText(dlg, PD_MESSAGE), "");
    destroyWindow(dlg);
    closeDeviceLink();
    openSimulatedLink();
    jack_client_close(synth);
}

// A driver of before the ports functions: the dialog says it is too old.
TEST_F(QtDialogs, MidiPortsOfAnOlderDriver) {
    test::VorlaneProcess scratch;  // only its folder
    test::OlderDriver older(scratch.dir + "/old");
    ASSERT_TRUE(older.listening());
    // The link opens without error even with the older driver; it is the ports dialog that has to
    // find out what is lacking and report it in its message line.
    ASSERT_EQ(openDeviceLink(scratch.dir + "/old"), 0);
    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, PORTSMsgProc, DLG_PORTS, DLG_PORTS);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(itemText(dlg, PD_MESSAGE), "The vorlane driver is too old to show or choose MIDI ports; start a newer one.");
    EXPECT_EQ(listCount(windowFromId(dlg, PD_OUT_LIST)), 0);
    destroyWindow(dlg);
    closeDeviceLink();
    openSimulatedLink();
}

// A check box or radio button toggled (or pressed) through its accessible action is clicked as the
// mouse clicks it: the dialog reacts, and the box shows what the dialog decided.
TEST_F(QtDialogs, AccessibleToggleIsAClick) {
    QAccessible::setActive(true);
    // Gives false when the control does not offer the named action, so the ASSERT_TRUE around each
    // call separates a missing action from an action with the wrong effect.
    auto act = [](Hwnd dlg, uint16_t id, const QString& action) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(qtWidget(windowFromId(dlg, id)));
        if (!a || !a->actionInterface() || !a->actionInterface()->actionNames().contains(action)) return false;
        a->actionInterface()->doAction(action);
        settle();
        return true;
    };
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();

    // External Control: three states, stepped by the control panel itself.
    transport.externalControl = 0;
    openControlPanel();
    Hwnd panelDlg = appWindows.controlPanel;
    showWindow(panelDlg, true);
    settle();
    QAccessibleInterface* external = QAccessible::queryAccessibleInterface(qtWidget(windowFromId(panelDlg, CP_EXTERNAL)));
    ASSERT_NE(external, nullptr);
    // From 0 each toggle moves one state on: 0 to 1, 1 to 2, then back to 0. Qt must report
    // checked for 1 and 2, but mixed only for 2. A box that also toggled itself would get out of
    // step with the panel.
    for (int expected : {1, 2, 0}) {
        ASSERT_TRUE(act(panelDlg, CP_EXTERNAL, toggle));
        EXPECT_EQ(transport.externalControl, expected);
        EXPECT_EQ(queryCheck(panelDlg, CP_EXTERNAL), expected);
        EXPECT_EQ(external->state().checked, expected != 0);
        EXPECT_EQ(external->state().checkStateMixed, expected == 2);
    }
    destroyWindow(panelDlg);

    // Preferences: a check box the dialog toggles, by either action.
    openPreferences();
    Hwnd prefs = appWindows.preferences;
    showWindow(prefs, true);
    settle();
    // The starting value is not assumed, since the song is shared. The toggle flips the flag and
    // the press flips it back, so the song ends up as it was.
    const bool before = (song.songFlags & SONG_NO_MEASURE_CHECK) != 0;
    ASSERT_TRUE(act(prefs, PF_NO_MEASURE_TIMING, toggle));
    EXPECT_NE((song.songFlags & SONG_NO_MEASURE_CHECK) != 0, before);
    ASSERT_TRUE(act(prefs, PF_NO_MEASURE_TIMING, press));
    EXPECT_EQ((song.songFlags & SONG_NO_MEASURE_CHECK) != 0, before);
    EXPECT_EQ(queryCheck(prefs, PF_NO_MEASURE_TIMING), before ? 1 : 0);
    destroyWindow(prefs);

    // Remote Control: a radio button picks the function.
    settings.remoteFunction = 0;
    Hwnd remote = loadDialog(HWND_DESKTOP, HWND_DESKTOP, REMOTEMsgProc, DLG_REMOTE, DLG_REMOTE);
    showWindow(remote, true);
    settle();
    // The offset from RC_PLAY is the function number: button RC_PLAY + 1 sets remoteFunction to 1,
    // and the button for 0 has to lose its mark.
    ASSERT_TRUE(act(remote, RC_PLAY + 1, toggle));
    EXPECT_EQ(settings.remoteFunction, 1);
    EXPECT_EQ(queryCheck(remote, RC_PLAY), 0);
    EXPECT_EQ(queryCheck(remote, RC_PLAY + 1), 1);
    userClose(remote);
    settle();

    // Generic Event: MPU Mark greys the boxes that do not apply to a mark.
    Hwnd generic = loadDialog(HWND_DESKTOP, HWND_DESKTOP, E3MsgProc, DLG_INSERT_GENERIC, 0);
    showWindow(generic, true);
    settle();
    ASSERT_TRUE(act(generic, ID_GENERIC_MARK, toggle));
    EXPECT_EQ(queryCheck(generic, ID_GENERIC_MARK), 1);
    // Greying is checked twice, in the window layer and on the Qt widget, because the two keep
    // separate states that must agree.
    EXPECT_FALSE(isWindowEnabled(windowFromId(generic, ID_GENERIC_RUNNING)));
    EXPECT_FALSE(qtWidget(windowFromId(generic, ID_GENERIC_RUNNING))->isEnabled());
    destroyWindow(generic);
    QAccessible::setActive(false);
}

// A text put into an entry field by assistive technology or an input method is what the program reads.
TEST_F(QtDialogs, EntryFieldReadsTextFromAnySource) {
    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, UTILMsgProc, DLG_TRACK_CHANNEL, DLG_TRACK_CHANNEL);
    showWindow(dlg, true);
    settle();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qtWidget(dlg));
    QAccessibleInterface* field = findAccessible(root, QAccessible::EditableText, "Channel number");
    ASSERT_NE(field, nullptr);
    // Sets the text without a single key event, so a program that followed only key presses would
    // still read the old content.
    field->setText(QAccessible::Value, QStringLiteral("5"));
    settle();
    EXPECT_EQ(itemText(dlg, UT_CHANNEL_ENTRY), "5");
    QWidget* edit = qtWidget(windowFromId(dlg, UT_CHANNEL_ENTRY));
    edit->setFocus();
    QInputMethodEvent commit;
    // An input method delivers finished text as a commit, again without key presses. It is
    // inserted at the cursor, after the 5 already there, so the field reads "51".
    commit.setCommitString(QStringLiteral("1"));
    QApplication::sendEvent(edit, &commit);
    settle();
    EXPECT_EQ(itemText(dlg, UT_CHANNEL_ENTRY), "51");
    destroyWindow(dlg);
}

// The editor by keyboard alone: arrows move through the lines, Shift extends the block, Space presses
// the focused button.
TEST_F(QtDialogs, TrackEditorByKeyboard) {
    // Four notes, keys 40 to 43, each with timing 0 and velocity 0x40. Only the first carries the
    // status byte 0x90; the others rely on running status and take 3 bytes. With the closing 0x00
    // 0xFC that makes 4 + 3 + 3 + 3 + 2 = 15 bytes.
    const uint8_t bytes[] = {0x00, 0x90, 40, 0x40, 0x00, 41, 0x40, 0x00, 42, 0x40, 0x00, 43, 0x40, 0x00, 0xFC};
    std::memcpy(tracks.buffer[2], bytes, sizeof bytes);
    song.usedLength[2] = sizeof bytes;
    located.index[2] = 0;
    openTrackEditor(2, 0, 9999, 0);
    settle();
    EditorState& e = editors[2];
    ASSERT_NE(e.window, 0u);
    auto* view = qobject_cast<QAbstractItemView*>(qtWidget(e.list));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    // Sends the release as well as the press: a Qt button clicks when Space is let go, so a press
    // alone would leave it held down.
    auto key = [](QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, m);
        QApplication::sendEvent(w, &release);
        settle();
    };
    view->setCurrentIndex(view->model()->index(3, 0));  // the first note
    settle();
    EXPECT_EQ(e.firstSelected, 3);
    key(view, Qt::Key_Down);
    EXPECT_EQ(e.firstSelected, 4);
    // blockEnd is one past the last selected line: a single line at 4 gives 5, and extending by
    // one line gives 6 while firstSelected stays at 4.
    EXPECT_EQ(e.blockEnd, 5);
    key(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(e.firstSelected, 4);
    EXPECT_EQ(e.blockEnd, 6) << "Shift+Down extends the block";
    QWidget* del = qtWidget(windowFromId(e.window, ID_EDIT_DELETE));
    ASSERT_TRUE(del->isEnabled());
    del->setFocus();
    key(del, Qt::Key_Space);
    QElapsedTimer clock;
    // The deletion may come a little after the key, so this waits up to 200 ms and stops as soon
    // as the line count is right.
    clock.start();
    while (clock.elapsed() < 200 && e.lineCount != 7) settle();
    EXPECT_EQ(e.lineCount, 7) << "two notes deleted";
    EXPECT_EQ(e.workingLength, 9);
    // The deletion was not saved. Clearing the mark lets the editor close as if it were unchanged.
    e.dirty = false;
    closeAllEditors();
    settle();
}

// A screen reader's way through the editor on a real song: the list and the buttons found by their
// names, a line selected through its row, Cut, Paste after another line, Save.
TEST_F(QtDialogs, TrackEditorThroughAccessibility) {
    QAccessible::setActive(true);  // as when a screen reader is running
    const std::string path = std::string(VRL_MIDI_DIR) + "/faust-take5.mid";
    setSongFileName(path.c_str());
    ASSERT_EQ(identifySongFile(windowSongSink()), 0);
    ASSERT_EQ(loadSong(windowSongSink()), 0);
    // Looks for the first track with content: a length of 2 is just the timing byte and end mark
    // of an empty track. The search stops at 15, so the index stays inside the 16 tracks.
    int t = 0;
    while (t < 15 && song.usedLength[t] <= 2) ++t;
    located.index[t] = 0;
    openTrackEditor(t, 0, 9999, 0);
    settle();
    EditorState& e = editors[t];
    ASSERT_NE(e.window, 0u);
    QWidget* w = qtWidget(e.window);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(w);
    QAccessibleInterface* list = findAccessible(root, QAccessible::List, "Event list");
    ASSERT_NE(list, nullptr);
    for (const char* name : {"Cut", "Paste", "Save", "Done", "Play block", "Stop block", "Timing"}) {
        // Either role will do, because the names in this list belong to spin boxes as well as push
        // buttons.
        const bool found = findAccessible(root, QAccessible::Button, name) ||
                           findAccessible(root, QAccessible::SpinBox, name);
        EXPECT_TRUE(found) << name;
    }
    // Finds the first line at or after the given one with neither of the two low flag bits set. If
    // there is none it returns lineCount, for which row() finds no entry and the test fails.
    auto eventLine = [&e](int32_t from) {
        while (from < e.lineCount && (e.events[size_t(from)].flags & 0x03)) ++from;
        return from;
    };
    const int32_t cutLine = eventLine(4);
    QAccessibleInterface* r = row(list, e.list, cutLine);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->actionInterface(), nullptr);
    r->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_EQ(e.firstSelected, cutLine);
    // The line count, track length and size of the selection are noted before Cut, which changes
    // the editor's values; the checks after it work from these copies.
    const int32_t lines = e.lineCount;
    const int32_t used = song.usedLength[t];
    const int32_t cutBytes = e.selectedBytes;
    EXPECT_TRUE(pressAccessible(findAccessible(root, QAccessible::Button, "Cut")));
    EXPECT_LT(e.lineCount, lines);
    EXPECT_EQ(e.workingLength, used - cutBytes);
    // A place other than the one the event was cut from, so the paste really moves it. The line is
    // searched for again because the cut has renumbered the lines.
    r = row(list, e.list, eventLine(cutLine + 2));
    ASSERT_NE(r, nullptr);
    r->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_TRUE(pressAccessible(findAccessible(root, QAccessible::Button, "Paste")));
    // Back as before, but that the event after the pasted one may get its status byte and header line.
    EXPECT_GE(e.workingLength, used);
    // The one spare byte allows for running status: an event that took its status from the one
    // before may need its own once another event stands in between.
    EXPECT_LE(e.workingLength, used + 1);
    EXPECT_GE(e.lineCount, lines);
    EXPECT_TRUE(pressAccessible(findAccessible(root, QAccessible::Button, "Save")));
    EXPECT_FALSE(e.dirty);
    EXPECT_EQ(song.usedLength[t], e.workingLength);
    EventList saved;
    EXPECT_EQ(buildEventList(t, 0, 0, 9999, saved), 0) << "the saved track scans to its END OF TRACK";
    // The list shows what a list built from the saved track shows.
    std::vector<std::string> shown;
    // Read from the visible list box and compared with a list built afresh from the saved track,
    // so rows that editing left out of date would show up here.
    for (int32_t i = 0; i < listCount(e.list); ++i) shown.push_back(listItemText(e.list, i));
    EXPECT_TRUE(shown == saved.lines);
    QImage image = w->grab().toImage();
    ASSERT_TRUE(image.save(QString::fromStdString((shots / "dialog_2200.png").string())));
    // The clipboard window with the cut lines.
    EXPECT_TRUE(pressAccessible(findAccessible(root, QAccessible::CheckBox, "Show Clipbrd")));
    // The clipboard window belongs to the state shared by all editors, not to this track's editor,
    // so its handle comes from editorShared.
    QWidget* clip = qtWidget(editorShared.clipboardWindow);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isVisible());
    EXPECT_NE(findAccessible(QAccessible::queryAccessibleInterface(clip), QAccessible::List, "Clipboard"), nullptr);
    ASSERT_TRUE(clip->grab().save(QString::fromStdString((shots / "dialog_2300.png").string())));
    closeAllEditors();
    settle();
    QAccessible::setActive(false);
}

}  // namespace
}  // namespace vrl

namespace vrl {
namespace {

TEST_F(QtDialogs, SysExBulkDump) {
    Hwnd dlg = loadSysExDialog(HWND_DESKTOP);
    shoot(dlg, DLG_SYSEX);
    checkAccessible(dlg, DLG_SYSEX);
    QWidget* track = qtWidget(windowFromId(dlg, SX_TRACK));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(track)->text(QAccessible::Name), "Track");
    destroyWindow(dlg);
}

TEST_F(QtDialogs, RecordSetupAndStandby) {
    // Set before the dialogs are loaded, so they come up as they do while recording. It is put
    // back to idle below because transport is shared with the other tests.
    transport.transportMode = MODE_RECORD;
    for (uint16_t id : {DLG_RECORD_SETUP, DLG_STANDBY}) {
        SCOPED_TRACE(id);
        Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, RECRDMsgProc, id, id);
        // The bytes AF and AE standing alone are not valid UTF-8, so this text also takes the
        // button through a caption in another encoding before its picture and its name are
        // checked.
        if (id == DLG_STANDBY) setItemText(dlg, SB_START, "\xAF Counting \xAE");
        shoot(dlg, id);
        checkAccessible(dlg, id);
        destroyWindow(dlg);
    }
    transport.transportMode = MODE_IDLE;
}

TEST_F(QtDialogs, RemoteControlSetup) {
    Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, REMOTEMsgProc, DLG_REMOTE, DLG_REMOTE);
    shoot(dlg, DLG_REMOTE);
    checkAccessible(dlg, DLG_REMOTE);
    QWidget* play = qtWidget(windowFromId(dlg, RC_TEXT_FIRST));
    // The name has to carry the event that is set and not just the caption, or a screen reader
    // user could not tell which key is assigned.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(play)->text(QAccessible::Name), "Play event: C1/36 V:64");
    userClose(dlg);
    settle();
}

// Kept outside the test so that the lambda used as the hook can count without capturing anything.
int stepReleases = 0;

// The "+" key releases a step wherever the focus is in the editor (the list has it after a click).
TEST_F(QtDialogs, PlusKeyInTheEditorReleasesAStep) {
    // Empties the song that earlier tests may have left loaded, so track 0 opens in a known state.
    clearSong();
    located.index[0] = 0;
    openTrackEditor(0, 0, 9999, 0);
    settle();
    EditorState& e = editors[0];
    ASSERT_NE(e.window, 0u);
    // The whole set of hooks is copied and later put back, so the counting hook does not stay in
    // place for other tests.
    const EditorHooks saved = editorHooks;
    editorHooks.stepRelease = [] { ++stepReleases; };
    editorShared.stepPlay = true;
    stepReleases = 0;
    for (uint16_t focus : {ID_EDIT_LIST, ID_EDIT_DONE}) {
        QWidget* w = qtWidget(windowFromId(e.window, focus));
        ASSERT_NE(w, nullptr);
        w->setFocus();
        settle();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
        QApplication::sendEvent(w, &press);
        settle();
    }
    // One press for each of the two focus places, so exactly 2: a key lost in the list gives 1,
    // and a key handled by both the child and the editor window gives more.
    EXPECT_EQ(stepReleases, 2);
    editorShared.stepPlay = false;
    editorHooks = saved;
    closeAllEditors();
    settle();
}

}  // namespace
}  // namespace vrl

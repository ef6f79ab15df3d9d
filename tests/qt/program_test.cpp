// The program on the Qt backend: start-up against the real vorlane driver and against MPU.SIM, the main
// window's buttons and track table as drawn, Play on a loaded song, and a screenshot of the window.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollArea>
#include <QPointingDevice>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "devlink/devlink.h"
#include "dialogs/control_panel.h"
#include "shell/dialog_commands.h"
#include "dialogs/preferences.h"
#include "dialogs/remote.h"
#include "dialogs/sysex.h"
#include "dialogs/utility.h"
#include "dialogs/window_song_sink.h"
#include "eventeditor/editor_state.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/playback.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "shell/main_window.h"
#include "settings/settings.h"
#include "shell/startup.h"
#include "dialogs/file_manager.h"
#include "songeditor/song_editor.h"
#include "songfiles/song_file.h"
#include "tests/qt/qt_fixture.h"
#include "tests/support/find_accessible.h"
#include "tests/support/vorlane_process.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/font_dialog.h"
#include "ui/menu.h"
#include "ui/qt/font_dialog_qt.h"
#include "ui/qt/qt_internal.h"
#include "ui/window_ops.h"

namespace vrl::test {
namespace {

// Note-on keys the driver wrote to MIDI OUT so far.
std::vector<int> noteOns(const VorlaneProcess& driver) {
    // Looks for the three-byte shape at each position instead of parsing the stream. MIDI data
    // bytes stay below 0x80, so a key or velocity is not mistaken for a status byte. The mask
    // drops the channel: 90 3C 60 80 3C 40 gives just 3C, and a 9n message with velocity 0 is
    // skipped because it means note-off.
    std::vector<int> keys;
    const std::vector<CapturedByte> bytes = driver.captured();
    // The bound is written as i + 2 < size() because size() is unsigned: size() - 2 would wrap
    // round on an empty capture. A note-on whose last bytes have not arrived yet is left for a
    // later call.
    for (size_t i = 0; i + 2 < bytes.size(); ++i)
        if ((bytes[i].byte & 0xF0) == 0x90 && bytes[i + 2].byte != 0) keys.push_back(bytes[i + 1].byte);
    return keys;
}

// A format 0 song of two half notes at 120 beats a minute (two seconds).
void writeShortSong(const std::string& path) {
    // Delta times are variable-length numbers: 0x81 0x40 is 1 * 128 + 64 = 192 ticks, two beats at
    // the 96 ticks a beat set in the header below. Two notes of two beats at 500000 us a beat make
    // the two seconds.
    const unsigned char events[] = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us a beat
        0x00, 0x90, 0x3C, 0x60, 0x81, 0x40, 0x80, 0x3C, 0x40,  // C4 two beats long
        0x00, 0x90, 0x40, 0x60, 0x81, 0x40, 0x80, 0x40, 0x40,  // E4 two beats long
        0x00, 0xFF, 0x2F, 0x00,
    };
    std::ofstream f(path, std::ios::binary);
    // The length 14 is passed explicitly because the literal holds zero bytes, at which a plain
    // string write would stop. After the tag come the header length 6, format 0, one track and a
    // division of 0x60 = 96 ticks a beat.
    f.write("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    const uint32_t n = sizeof events;
    // MIDI files store lengths with the high byte first, whatever the machine's own order. The 29
    // event bytes become 00 00 00 1D; changing the table needs no change here, since n is taken
    // from its size.
    const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    f.write("MTrk", 4);
    f.write(length, 4);
    f.write(reinterpret_cast<const char*>(events), n);
}

// Clicks the middle of the widget. sendEvent delivers before it returns, so the events can live on
// the stack and the press has been handled when the release goes out. The release reports no
// button held, as Qt gives the state after the event.
void clickWidget(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Turns a y-up point into an image row: in an image 400 high, y 0 is row 399 and y 399 is row 0.
// The mask removes the alpha byte so that only red, green and blue are compared. The point must
// lie inside the image.
QRgb pixelAt(const QImage& image, Point p) { return image.pixel(p.x, image.height() - 1 - p.y) & 0xFFFFFF; }

// The top and right edges are excluded, so neighbouring strips can share a bound without sharing
// pixels, and an empty rectangle gives false. The match is exact: a blended edge pixel of a glyph
// does not count.
bool anyPixel(const QImage& image, const Rect& r, QRgb color) {
    for (int32_t y = r.yBottom; y < r.yTop; ++y)
        for (int32_t x = r.xLeft; x < r.xRight; ++x)
            if (pixelAt(image, {x, y}) == color) return true;
    return false;
}

// Runs the whole program inside a test. A test hands run() a body that acts on the live windows
// and stores its findings in locals of the test, which are then checked once the program has ended
// and run() has returned its exit code.
class ProgramTest : public QtFixture {
protected:
    // Runs vrlnpm; body runs inside its message loop, which then ends.
    int run(const std::vector<std::string>& args, const std::function<void()>& body) {
        // Has to come before runProgram: the settings file must be in the current folder by the
        // time start-up looks for it.
        writeDefaultSettings();
        // The array holds pointers into the strings of args, which the caller keeps alive until
        // run() returns. The count handed on includes the program name, so run({"/Z"}, ...) passes
        // 2.
        std::vector<const char*> argv{"vrlnpm"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        StartupOptions options;
        options.beforeLoop = [&] {
            installDialogCommands();
            // A zero timer fires once events are being processed, so the body meets a program that
            // has finished starting. If start-up gives up first, the body does not run at all,
            // which the test without driver and simulation file relies on.
            QTimer::singleShot(0, [&] {
                // A failed ASSERT in the body returns from the body alone. The quit below still
                // follows, so the message loop ends and the test reports its failure instead of
                // hanging.
                body();
                postQuit(0);
            });
        };
        int rc = runProgram(int(argv.size()), argv.data(), options);
        // The loop has ended by now, so deletions still queued are carried out here, before the
        // test goes on to its checks.
        flushDeletes();
        return rc;
    }

    // The eight buttons as widgets and the track table as drawn on the client's canvas.
    void checkMainWindow() {
        // The ASSERT macros here leave this helper, not the test body that called it. The body
        // goes on after a failure, although the test is already marked as failed.
        ASSERT_NE(mainWindow.frame, 0u);
        auto* frame = qobject_cast<QMainWindow*>(qtWidget(mainWindow.frame));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vorlane/2 V3.03"));
        QWidget* client = qtWidget(mainWindow.client);
        ASSERT_NE(client, nullptr);
        // The pixel checks further down need a painted client, so this waits up to five seconds
        // for the window layer to clear its invalid mark.
        ASSERT_TRUE(waitUntil([&] { return !paintPending(); }, 5000)) << "the first paint did not come";
        const TableGeometry& g = mainWindow.geometry;
        EXPECT_EQ(client->width(), g.width);
        EXPECT_EQ(client->height(), g.height);

        // Captions are compared with their padding blanks, as in "Record " and " Play", while the
        // accessible name must be the trimmed text.
        const char* const texts[8] = {"Sys Reset", "Notes Off", "Re-take", "Overdub", "Record ", "Pause", "FastFwd", " Play"};
        // One more than the client height, so that the first button passes the comparison in the
        // loop wherever it lies inside the client.
        int previousTop = client->height() + 1;
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(texts[i]);
            QWidget* b = qtWidget(mainWindow.buttons[i]);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->isVisible());
            EXPECT_EQ(b->parentWidget(), client);
            EXPECT_EQ(windowText(mainWindow.buttons[i]), texts[i]);
            EXPECT_EQ(b->accessibleName(), QString::fromLatin1(texts[i]).trimmed()) << "named as its caption";
            EXPECT_EQ(b->width(), g.buttonWidth);
            EXPECT_EQ(b->height(), g.buttonHeight);
            EXPECT_EQ(b->x(), 0);
            // Bottom to top: each button sits above the one before it.
            EXPECT_LT(b->y(), previousTop);
            previousTop = b->y();
        }
        // QRect::bottom() is top + height - 1, so a button that touches the client's lower edge
        // ends at height - 1, not at height.
        EXPECT_EQ(qtWidget(mainWindow.buttons[0])->geometry().bottom(), client->height() - 1);

        // The grabbed image must be as high as the layout, one image pixel to one layout unit;
        // otherwise pixelAt would turn layout points into the wrong rows. Hence the ASSERT on the
        // next line before a pixel is read.
        const QImage canvas = client->grab().toImage();
        ASSERT_EQ(canvas.height(), g.height);
        // Table lines in the foreground colour, the Measure box red and the Tempo box blue, headings in red.
        const QRgb fg = colorRgb(settings.mainForeground);
        // Halfway up the table, a height at which the vertical line at x[2] is crossed. The next
        // check does the reverse: it takes a point between the left and right edges, on the
        // horizontal line five row pitches below the top.
        const int32_t middle = (g.top + g.bottom) / 2;
        EXPECT_EQ(pixelAt(canvas, {g.x[2], middle}), fg);
        EXPECT_EQ(pixelAt(canvas, {(g.x[0] + g.usableWidth) / 2, g.top - 5 * g.pitch}), fg);
        EXPECT_EQ(pixelAt(canvas, {g.measureBox.xLeft + 1, g.measureBox.yBottom + 1}), colorRgb(CLR_RED));
        EXPECT_EQ(pixelAt(canvas, {g.tempoBox.xLeft + 1, g.tempoBox.yBottom + 1}), colorRgb(CLR_BLUE));
        // Where glyph pixels fall depends on the font, so the text checks search a strip instead
        // of one point. Headings fill the first pitch below g.top and track 1 the second, from
        // g.top - 2 * g.pitch up to g.top - g.pitch.
        EXPECT_TRUE(anyPixel(canvas, {g.x[5], g.top - g.pitch, g.usableWidth, g.top}, colorRgb(CLR_RED)))
            << "the headings are drawn in red";
        EXPECT_TRUE(anyPixel(canvas, {g.x[0], g.top - 2 * g.pitch, g.x[1], g.top - g.pitch}, fg))
            << "track 1's number is drawn";
    }

    // A VRLNPM.INI of the defaults, so that start-up has nothing to report.
    static void writeDefaultSettings() {
        // Uses the program's own defaults and encoder, so the file follows the settings format
        // when that changes. The stream closes at the end of the function, which puts the bytes on
        // disk before start-up reads them.
        SettingsRecord r;
        defaultSettings(r);
        uint8_t image[SETTINGS_SIZE];
        encodeSettings(r, image);
        std::ofstream f("VRLNPM.INI", std::ios::binary);
        f.write(reinterpret_cast<const char*>(image), SETTINGS_SIZE);
    }

    // A client without a window record counts as not pending. Waiting on this function therefore
    // ends at once if the window is gone, and the checks that follow have to notice that.
    static bool paintPending() {
        WindowRecord* rec = windowRecord(mainWindow.client);
        return rec && rec->invalid;
    }
};

TEST_F(ProgramTest, StartsAgainstTheDriverAndShowsTheMainWindow) {
    VorlaneProcess driver;  // on the default socket of the test's runtime folder
    ASSERT_TRUE(driver.start({"--midi-in", "none"}, {true, false, runDir})) << "vorlane did not start";
    // Starts as the opposite of the expected value, so the test fails if the body does not run and
    // leaves the flag untouched.
    bool simulated = true;
    const int rc = run({}, [&] {
        simulated = devlink.simulated;
        checkMainWindow();
        // The picture is written while the frame still exists and is read back after the program
        // has ended. QImage is null for a missing or unreadable file, so the last check covers the
        // saved file itself.
        QImage shot = qtWidget(mainWindow.frame)->grab().toImage();
        EXPECT_TRUE(shot.save(QStringLiteral(VRL_BINARY_DIR "/vrlnpm-main-window.png")));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(simulated) << "the program used the driver";
    // The message after << is evaluated only when the expectation fails, so boxes.front() is not
    // reached on an empty list. The other tests that print a first element this way depend on the
    // same thing.
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    QImage saved(QStringLiteral(VRL_BINARY_DIR "/vrlnpm-main-window.png"));
    EXPECT_FALSE(saved.isNull());
}

TEST_F(ProgramTest, StartsAgainstTheSimulationFile) {
    // The temporary stream is closed at the end of this statement, so the one-byte file is
    // complete before the program starts.
    std::ofstream("MPU.SIM").put('\0');
    bool simulated = false;
    // With /Z the simulation is taken without a question, which the empty box list below confirms.
    // The next test leaves out the switch and gets the box.
    const int rc = run({"/Z"}, [&] {
        simulated = devlink.simulated;
        checkMainWindow();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(simulated);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
}

TEST_F(ProgramTest, NoDriverOffersTheSimulationInABox) {
    std::ofstream("MPU.SIM").put('\0');
    // Stands in for the user's click: Ok accepts the offer to simulate, after which start-up goes
    // on and the body runs.
    answer = [](const ShownBox&) { return QMessageBox::Ok; };
    bool simulated = false;
    EXPECT_EQ(run({}, [&] { simulated = devlink.simulated; }), 0);
    EXPECT_TRUE(simulated);
    // An ASSERT, because the lines after it index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Vorlane/2"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot open VORLANE$  RC:2,\nwill use simulated MPU"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

TEST_F(ProgramTest, NoDriverAndNoSimulationFileSaysHowToStartTheDriver) {
    bool bodyRan = false;
    // Start-up ends with exit code 8 before the message loop, so the body handed to run() must not
    // be called. The flag proves that separately from the code.
    EXPECT_EQ(run({}, [&] { bodyRan = true; }), 8);
    EXPECT_FALSE(bodyRan);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot open VORLANE$  RC:2: the vorlane driver is not running.\n"
                                            "Start it with \"vorlane &\" (or \"systemctl --user start vorlane\") "
                                            "and start Vorlane/2 again."));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
}

TEST_F(ProgramTest, PlayTurnsThePlayButtonDownAndBackUpAtTheEnd) {
    VorlaneProcess driver;  // on the default socket of the test's runtime folder
    ASSERT_TRUE(driver.start({"--midi-in", "none"}, {true, false, runDir})) << "vorlane did not start";
    writeShortSong(dir + "/SHORT.MID");
    bool wentDown = false, cameBack = false, animated = false;
    const int rc = run({}, [&] {
        // The name is set first, then the file is identified, then loaded; both calls return 0 on
        // success. If one fails, the body stops there and the flags stay false, so the checks
        // after the loop fail too.
        setSongFileName("SHORT.MID");
        ASSERT_EQ(identifySongFile(windowSongSink()), 0);
        ASSERT_EQ(loadSong(windowSongSink()), 0);
        QWidget* play = qtWidget(mainWindow.buttons[7]);
        ASSERT_NE(play, nullptr);
        // Taken before the click, to give the animation check below a starting picture to compare
        // with.
        const QVariant firstBitmap = play->property("bitmapShown");
        clickWidget(play);
        // The control's own state and the shownDown property of its widget must agree, so a button
        // that is down in the program but still drawn up does not pass. The widget is looked up
        // again at each poll and checked for null.
        wentDown = waitUntil([&] {
            QWidget* p = qtWidget(mainWindow.buttons[7]);
            return isButtonDown(mainWindow.buttons[7]) && p && p->property("shownDown").toBool();
        });
        // A valid bitmap other than the one before the click is enough; which one shows at the
        // time of the poll does not matter.
        animated = waitUntil([&] {
            QWidget* p = qtWidget(mainWindow.buttons[7]);
            return p && p->property("bitmapShown").isValid() && p->property("bitmapShown") != firstBitmap;
        }, 5000);
        qtWidget(mainWindow.frame)->grab().save(QStringLiteral(VRL_BINARY_DIR "/vrlnpm-playing.png"));
        // The song lasts two seconds and the limit is thirty, which leaves room for a slow
        // machine. Idle transport, raised control and raised drawing must all hold in the same
        // poll.
        cameBack = waitUntil([&] {
            QWidget* p = qtWidget(mainWindow.buttons[7]);
            return transport.transportMode == MODE_IDLE && !isButtonDown(mainWindow.buttons[7]) && p &&
                   !p->property("shownDown").toBool();
        }, 30000);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(wentDown) << "Play did not turn the button down";
    EXPECT_TRUE(animated) << "the Play button's bitmaps did not cycle";
    EXPECT_TRUE(cameBack) << "the button did not come back up at the song's end";
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
}


// A screen reader's view of the main window: the eight buttons are push buttons it can press, and the
// track table is a table of one row per track; pressing Play plays the song to its end.
TEST_F(ProgramTest, MainWindowThroughAccessibility) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start({"--midi-in", "none"}, {true, false, runDir})) << "vorlane did not start";
    writeShortSong(dir + "/SHORT.MID");
    bool played = false, ended = false;
    const int rc = run({}, [&] {
        // Switched on before the first interface is asked for, and off again at the end of the
        // body because the setting belongs to the whole process.
        QAccessible::setActive(true);
        setSongFileName("SHORT.MID");
        ASSERT_EQ(identifySongFile(windowSongSink()), 0);
        ASSERT_EQ(loadSong(windowSongSink()), 0);
        ASSERT_TRUE(waitUntil([&] { return !paintPending(); }, 5000));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qtWidget(mainWindow.frame));
        // These are the trimmed names, without the padding blanks of the captions, since that is
        // what a screen reader is given.
        for (const char* name : {"Sys Reset", "Notes Off", "Re-take", "Overdub", "Record", "Pause", "FastFwd", "Play"}) {
            SCOPED_TRACE(name);
            QAccessibleInterface* b = findAccessible(root, QAccessible::Button, QString::fromLatin1(name));
            ASSERT_NE(b, nullptr) << "no push button";
            ASSERT_NE(b->actionInterface(), nullptr);
            EXPECT_TRUE(b->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        QAccessibleInterface* table = findAccessible(root, QAccessible::Table, QStringLiteral("Tracks"));
        ASSERT_NE(table, nullptr);
        QAccessibleTableInterface* cells = table->tableInterface();
        ASSERT_NE(cells, nullptr);
        EXPECT_EQ(cells->rowCount(), 16);
        // An ASSERT where the row count has an EXPECT: the header loop and the cell lookups below
        // use column numbers up to 5.
        ASSERT_EQ(cells->columnCount(), 6);
        QStringList headers;
        for (int c = 0; c < 6; ++c) headers << cells->columnDescription(c);
        EXPECT_EQ(headers.join(QLatin1Char('|')), QStringLiteral("Track|Name|Channel|Size|Measures|State"));
        // Finds the first track with content; a used length of 2 or less counts as empty. The
        // search stops at 15, so t remains a valid row even if no track qualifies.
        int t = 0;
        while (t < 15 && song.usedLength[t] <= 2) ++t;
        QAccessibleInterface* size = cells->cellAt(t, 3);
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->role(), QAccessible::Cell);
        // The expected text is built from the live song and settings. A track using 20 of 500
        // bytes, for example, must read "20 of 500 bytes".
        EXPECT_EQ(size->text(QAccessible::Name).toStdString(),
                  std::to_string(song.usedLength[t]) + " of " + std::to_string(settings.trackSize[t]) + " bytes");
        EXPECT_EQ(cells->cellAt(t, 0)->text(QAccessible::Name), QString::number(t + 1));
        // The cast selects the int overload of QString::number, whatever integer type the measure
        // count has.
        EXPECT_EQ(cells->cellAt(t, 4)->text(QAccessible::Name), QString::number(int(cursor[t].measures)));
        EXPECT_TRUE(cells->cellAt(t, 5)->text(QAccessible::Name).startsWith(QStringLiteral("active")));
        EXPECT_EQ(cells->cellAt(15, 5)->text(QAccessible::Name), QStringLiteral("active, empty"));
        // A reader announces a cell together with its column, so the link from cell to header is
        // tested as well as the header texts.
        QAccessibleTableCellInterface* cell = cells->cellAt(t, 2)->tableCellInterface();
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->columnHeaderCells().size(), 1);
        EXPECT_EQ(cell->columnHeaderCells()[0]->text(QAccessible::Name), QStringLiteral("Channel"));
        QWidget* client = qtWidget(mainWindow.client);
        // Accessible rectangles are in screen coordinates, so the client's own rectangle has to be
        // moved to its place on the screen before the two can be compared.
        const QRect onScreen(client->mapToGlobal(QPoint(0, 0)), client->size());
        EXPECT_TRUE(onScreen.contains(table->rect())) << "the table lies on the main window";
        EXPECT_TRUE(table->rect().contains(cells->cellAt(t, 1)->rect()));

        QAccessibleInterface* play = findAccessible(root, QAccessible::Button, QStringLiteral("Play"));
        play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Waiting for MODE_PLAY first is necessary: the transport is idle before the press takes
        // effect, and a wait for MODE_IDLE alone could succeed at once without a note played.
        played = waitUntil([&] { return transport.transportMode == MODE_PLAY; }, 5000);
        ended = waitUntil([&] { return transport.transportMode == MODE_IDLE; }, 30000);
        QAccessible::setActive(false);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(played) << "pressing Play did not play";
    EXPECT_TRUE(ended);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
}

TEST_F(ProgramTest, DriverEndingDuringPlayShowsOneBoxAndARestartedDriverIsUsedAgain) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start({"--midi-in", "none"}, {true, false, runDir})) << "vorlane did not start";
    writeShortSong(dir + "/SHORT.MID");
    VorlaneProcess second;
    std::vector<std::string> trace;
    size_t boxesAfterLoss = 0;
    bool stoppedIdle = false, buttonUp = false, reopened = false, playedAgain = false;
    const int rc = run({}, [&] {
        setSongFileName("SHORT.MID");
        ASSERT_EQ(identifySongFile(windowSongSink()), 0);
        ASSERT_EQ(loadSong(windowSongSink()), 0);
        clickWidget(qtWidget(mainWindow.buttons[7]));
        // The driver must be stopped in the middle of playing, so this waits for a note at its
        // output; the button being down would not prove that.
        ASSERT_TRUE(waitUntil([&] { return !noteOns(driver).empty(); }, 10000)) << "play did not start";
        driver.stop();
        // Whatever the play, input and click threads meet now, the user sees one box.
        waitUntil([&] { return !boxes.empty(); }, 5000);
        // The condition is always false, so this waits the full second. It gives a second box time
        // to appear before the boxes are counted.
        waitUntil([] { return false; }, 1000);
        boxesAfterLoss = boxes.size();
        stoppedIdle = transport.transportMode == MODE_IDLE && !playThreadRunning();
        buttonUp = !isButtonDown(mainWindow.buttons[7]);

        // Tracing starts before the second driver does; the line about the reopened link would
        // otherwise be missed.
        devlink.traceOpen = true;
        // Started with the same arguments and runtime folder as the first, so the program finds it
        // where the old one was.
        ASSERT_TRUE(second.start({"--midi-in", "none"}, {true, false, runDir})) << "the second vorlane did not start";
        // No button is pressed before this wait: the link has to come back by itself while the
        // transport is idle.
        reopened = waitUntil([] { return !devlink.lost; }, 5000);
        clickWidget(qtWidget(mainWindow.buttons[7]));
        // Compares the whole list, so both notes must arrive in order with nothing before or
        // between them. Only the second process is asked, which shows that playing reached the new
        // driver.
        playedAgain = waitUntil([&] { return noteOns(second) == std::vector<int>{0x3C, 0x40}; }, 10000);
        waitUntil([] { return transport.transportMode == MODE_IDLE; }, 10000);
        // The lambda captures nothing so that it can be passed as a plain function pointer; the
        // vector travels through the void pointer instead. Each line is copied into a string of
        // its own.
        takeTraceLines([](const char* line, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(line); },
                       &trace);
        devlink.traceOpen = false;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(boxesAfterLoss, 1u);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(LINK_LOST_TEXT));
    // The count is taken again at the end. Together with boxesAfterLoss it shows that neither the
    // reopening nor the second play put up another box.
    EXPECT_EQ(boxes.size(), 1u) << boxes.back().text.toStdString();
    EXPECT_TRUE(stoppedIdle) << "play did not stop";
    EXPECT_TRUE(buttonUp);
    EXPECT_TRUE(reopened) << "the restarted driver was not opened while idle";
    EXPECT_TRUE(playedAgain) << "Play did not reach the restarted driver";
    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string(LINK_REOPENED_TEXT)), 1);
}

// With a large display font every text of the main window fits its place: the layout follows the
// chosen font's metrics.
TEST_F(ProgramTest, ALargeDisplayFontClipsNoText) {
    std::ofstream("MPU.SIM").put('\0');
    std::vector<std::string> clipped;
    const int rc = run({"/Z"}, [&] {
        // The user picks DejaVu Sans 14 in the preferences' font dialog.
        setFontDialogBackend([](Hwnd, const char*, FontChoice& choice) {
            // Replaces the real dialog with a ready answer; returning true reports that the user
            // confirmed the choice.
            choice.family = "DejaVu Sans";
            choice.pointSize = 14;
            return true;
        });
        openPreferences();
        ASSERT_NE(appWindows.preferences, 0u);
        userClick(windowFromId(appWindows.preferences, PF_FONTS));
        destroyWindow(appWindows.preferences);
        installQtFontDialog();  // the backend's own again, for the tests that follow
        ASSERT_TRUE(waitUntil([&] { return !paintPending(); }, 5000));
        qtWidget(mainWindow.frame)->grab().save(QStringLiteral(VRL_BINARY_DIR "/vrlnpm-main-window-14pt.png"));

        // Measures with the font now used for display, so the widths compared below belong to the
        // text as drawn, not to the font the program started with.
        const QFontMetrics m(qt::displayQFont());
        const TableGeometry& g = mainWindow.geometry;
        // Collects failures instead of asserting, so one misfit does not end the body before the
        // font is set back at its end.
        auto fits = [&](const char* text, int32_t width) {
            if (m.horizontalAdvance(QString::fromLatin1(text)) > width) clipped.push_back(text);
        };
        const char* const headings[5] = {"T", " Size", " Content", " Ch", " Index"};
        // Column c runs from x[c] to x[c + 1], so five headings need the six positions x[0] to
        // x[5].
        for (int c = 0; c < 5; ++c) fits(headings[c], g.x[c + 1] - g.x[c]);
        fits("Beat", g.beatBox.xRight - g.beatBox.xLeft);
        fits("Tempo", g.tempoBox.xRight - g.tempoBox.xLeft);
        // This label may reach beyond its box by two character widths in total: with a box 50 wide
        // and characters of 8, up to 66 passes. The number 999 on the next line gets no such
        // allowance.
        fits("Measure", g.measureBox.xRight - g.measureBox.xLeft + 2 * g.charWidth);
        fits("999", g.measureBox.xRight - g.measureBox.xLeft);
        // A five-digit size must fit its column with 4 units to spare.
        fits("40000", g.x[2] - g.x[1] - 4);
        if (g.pitch < m.height()) clipped.push_back("row height");
        if (g.measureBox.yTop - g.measureBox.yBottom < m.height()) clipped.push_back("box height");
        // Takes back the 14 point choice while the program is still running, so that the large
        // font does not carry over into later tests in the same process.
        setDisplayFont(FontChoice{});
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

// Every top-level window opens inside the screen's available area; the first start is centred.
TEST_F(ProgramTest, TopLevelWindowsOpenInsideTheScreen) {
    std::ofstream("MPU.SIM").put('\0');
    std::vector<std::string> outside;
    QRect area;
    QPoint mainCentre;
    const int rc = run({"/Z"}, [&] {
        area = QGuiApplication::primaryScreen()->availableGeometry();
        // Uses frameGeometry, which includes the title bar and borders, so a window whose
        // decoration sticks out counts as outside. A missing widget is recorded as well, under its
        // name without a position.
        auto check = [&](const char* name, QWidget* w) {
            if (!w || !area.contains(w->frameGeometry()))
                outside.push_back(std::string(name) + (w ? " at " + std::to_string(w->frameGeometry().x()) + "," + std::to_string(w->frameGeometry().y()) + " " + std::to_string(w->frameGeometry().width()) + "x" + std::to_string(w->frameGeometry().height()) : std::string()) + " area " + std::to_string(area.width()) + "x" + std::to_string(area.height()));
        };
        QWidget* frame = qtWidget(mainWindow.frame);
        check("main window", frame);
        mainCentre = frame->geometry().center();
        // The jumbo display at a place saved on a larger screen, and at twice its size.
        WindowPos far = windowPos(appWindows.jumbo);
        // Coordinates are y-up, so -300 lies below the screen, and the x is 500 past the right
        // edge: on an area 1920 wide it is 2420. Showing the window has to bring it back.
        setWindowPos(appWindows.jumbo, {area.width() + 500, -300, far.cx * 2, far.cy * 2});
        showWindow(appWindows.jumbo, true);
        QApplication::processEvents();
        check("jumbo measure display", qtWidget(appWindows.jumbo));
        uiBackend().showHelp(HELP_MAIN);
        QApplication::processEvents();
        QWidget* help = nullptr;
        // Help is opened through the backend and gives no handle here, so its window is found by
        // class name among the visible top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTextBrowser") && w->isVisible()) help = w;
        check("help", help);
        if (help) help->close();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(outside.empty()) << outside.front();
    EXPECT_LE(std::abs(mainCentre.x() - area.center().x()), 2) << "the first start is centred";
    // The vertical tolerance is wider because geometry() leaves out the title bar, which moves the
    // centre of the content down from the centre of the whole window.
    EXPECT_LE(std::abs(mainCentre.y() - area.center().y()), 40) << "the first start is centred";
}

// Sends the key to the widget with the focus, or to the main client if none has it. Space carries
// its text as a typed character would, while other keys are sent without text.
void pressKey(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : qtWidget(mainWindow.client);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(target, &release);
}

TEST_F(ProgramTest, ExitWhilePausedEndsWithOneF3AndNoBox) {
    VorlaneProcess driver;
    ASSERT_TRUE(driver.start({"--midi-in", "none"}, {true, false, runDir})) << "vorlane did not start";
    writeShortSong(dir + "/SHORT.MID");
    answer = [](const ShownBox&) { return QMessageBox::No; };  // the settings question, if asked
    bool paused = false, ended = false;
    const int rc = run({}, [&] {
        setSongFileName("SHORT.MID");
        ASSERT_EQ(identifySongFile(windowSongSink()), 0);
        ASSERT_EQ(loadSong(windowSongSink()), 0);
        // The keys below go to the focused widget, so the focus is put on the main client first.
        setFocus(mainWindow.client);
        clickWidget(qtWidget(mainWindow.buttons[7]));
        ASSERT_TRUE(waitUntil([&] { return !noteOns(driver).empty(); }, 10000)) << "play did not start";
        pressKey(Qt::Key_Space);
        // Paused is recognised by two facts together: a stop has been requested and the play
        // thread has ended.
        paused = waitUntil([] { return play.stopRequest && !playThreadRunning(); }, 5000);
        pressKey(Qt::Key_F3);
        // Checked before the body returns, because run() then posts a quit of its own and the one
        // from F3 could no longer be told apart.
        ended = waitUntil([] { return quitPending(); }, 5000);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(paused) << "Space did not pause";
    EXPECT_TRUE(ended) << "F3 did not end the program";
    // A question about saving settings is allowed and is answered with No above; a box with
    // another icon, such as an error, fails the test.
    for (const ShownBox& b : boxes) EXPECT_EQ(b.icon, QMessageBox::Question) << b.text.toStdString();
}

// Every control of a shown dialog is a widget inside the dialog at its y-up place; a screenshot is saved.
void checkDialog(Hwnd dialog) {
    // Compares the window layer's record of the dialog with the Qt widgets made from it. It works
    // for modal and modeless dialogs alike and must be called while the dialog is open.
    WindowRecord* rec = windowRecord(dialog);
    ASSERT_NE(rec, nullptr);
    SCOPED_TRACE(rec->dialogId);
    QWidget* w = qtWidget(dialog);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->isModal(), rec->modal);
    EXPECT_EQ(w->width(), rec->pos.cx);
    EXPECT_EQ(w->height(), rec->pos.cy);
    if (rec->owner == mainWindow.client) {
        // Transient parents exist between native windows. The client is a widget inside the frame,
        // so the frame's window is the one expected as parent.
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), qtWidget(mainWindow.frame)->windowHandle())
            << "a dialog of the main window stays above it";
    }
    // A dialog with a least content size holds its controls in a scroll area's content.
    QWidget* content = w;
    if (rec->leastCx > 0 || rec->leastCy > 0) {
        // Searches direct children only, so that a scroll area nested deeper in some control is
        // not taken for the dialog's own.
        auto* area = w->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(area, nullptr);
        content = area->widget();
        // The content does not shrink below its least height: a dialog 200 high with a least
        // height of 300 has content 300 high, and the control positions below are counted from
        // that.
        EXPECT_EQ(content->height(), std::max(rec->pos.cy, rec->leastCy));
    }
    for (Hwnd k : rec->children) {
        WindowRecord* c = windowRecord(k);
        QWidget* cw = qtWidget(k);
        ASSERT_NE(cw, nullptr);
        SCOPED_TRACE(c->id);
        EXPECT_EQ(cw->parentWidget(), content);
        EXPECT_EQ(cw->isVisible(), c->visible);
        EXPECT_TRUE(content->rect().contains(cw->geometry())) << "the control lies inside its dialog";
        EXPECT_EQ(cw->x(), c->pos.x);
        // Records count y upwards from the bottom, Qt downwards from the top. In content 300 high,
        // a control at y 20 with height 30 has its top edge at 300 - 20 - 30 = 250.
        EXPECT_EQ(cw->y(), content->height() - c->pos.y - c->pos.cy) << "the control's top edge";
        // A combo box is exempt from the height comparison, though its place and top edge have
        // been checked like those of the other controls.
        if (c->wclass != WindowClass::ComboBox) {
            EXPECT_EQ(cw->height(), c->pos.cy);
        }
    }
    const QString name = QStringLiteral(VRL_BINARY_DIR "/vrlnpm-dialog-%1.png").arg(rec->dialogId);
    EXPECT_TRUE(w->grab().save(name));
}

TEST_F(ProgramTest, DialogsShowTheirControlsInPlace) {
    std::ofstream("MPU.SIM").put('\0');
    // Collects template ids in the order the dialogs were inspected. The comparison at the end
    // thus catches a dialog that did not open as well as one that opened in the wrong place of the
    // sequence.
    std::vector<uint16_t> checked;
    const int rc = run({"/Z"}, [&] {
        const uint16_t modeless[] = {CMD_OPEN, CMD_CONTROL_PANEL, CMD_DATA_TRACE, CMD_PREFERENCES, CMD_JUMBO,
                                     CMD_BULK_DUMP};
        for (uint16_t command : modeless) {
            SCOPED_TRACE(command);
            userMenu(mainWindow.frame, command);
            flushDeletes();
            // Picks the handle that belongs to the command; CMD_JUMBO has no test of its own and
            // falls to the last branch. A new command in the list above needs a branch here, or it
            // would be checked against the jumbo display.
            Hwnd dlg = command == CMD_OPEN            ? fileManager.window
                       : command == CMD_CONTROL_PANEL ? appWindows.controlPanel.load()
                       : command == CMD_DATA_TRACE    ? appWindows.trace.load()
                       : command == CMD_PREFERENCES   ? appWindows.preferences.load()
                       : command == CMD_BULK_DUMP     ? appWindows.sysex.load()
                                                      : appWindows.jumbo.load();
            ASSERT_TRUE(waitUntil([&] { return qtWidget(dlg) && qtWidget(dlg)->isVisible(); }, 5000));
            checkDialog(dlg);
            checked.push_back(dialogTemplateId(dlg));
        }
        // Modal ones are looked at from inside their loop, then cancelled with Esc as a user would.
        auto inspectModal = [&] {
            // Must be scheduled before the dialog is opened, because the opening call does not
            // return until the dialog closes. The timer then fires inside the dialog's own loop.
            QTimer::singleShot(50, [&] {
                // If no dialog came up, nothing is recorded, and the list comparison after the
                // loop reports the gap.
                if (modalDialogs().empty()) return;
                Hwnd dlg = modalDialogs().back();
                checkDialog(dlg);
                checked.push_back(dialogTemplateId(dlg));
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(qtWidget(dlg), &esc);
                // A dialog that stays open fails the test instead of holding it.
                QTimer::singleShot(3000, [dlg] {
                    // This runs after the outer lambda has returned, hence the handle captured by
                    // value. It does nothing if the dialog has closed or another one is now
                    // innermost.
                    if (modalDialogs().empty() || modalDialogs().back() != dlg) return;
                    ADD_FAILURE() << "Esc did not close dialog " << dialogTemplateId(dlg);
                    // Ends the dialog's loop by force, so that the call that opened it returns and
                    // the remaining dialogs are still tested.
                    dismissDialog(dlg, DID_CANCEL);
                });
            });
        };
        for (uint16_t command : {CMD_PRODUCT_INFO, CMD_PROGRAM_CHANGE, CMD_REMOTE_SETUP}) {
            inspectModal();
            userMenu(mainWindow.frame, command);
        }
        for (uint16_t id : {DLG_TRACK_CHANNEL, DLG_TRACK_NAME, DLG_TRACK_SIZE}) {
            inspectModal();
            shellHooks.trackDialog(id, 2);
        }
        EXPECT_TRUE(modalDialogs().empty());
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(checked, (std::vector<uint16_t>{DLG_FILE_MANAGER, DLG_CONTROL_PANEL, DLG_TRACE, DLG_PREFERENCES,
                                              DLG_JUMBO, DLG_SYSEX, DLG_PRODUCT_INFO, DLG_PROGRAM_CHANGE, DLG_REMOTE,
                                              DLG_TRACK_CHANNEL, DLG_TRACK_NAME, DLG_TRACK_SIZE}));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
}


// A mouse event at a window layer point of a client (y up).
void mouseAt(QWidget* w, QEvent::Type type, Point p, Qt::MouseButtons buttons) {
    // Flips y for Qt: in a widget 400 high, y 100 becomes 300. The buttons argument is the state
    // after the event, so a release passes NoButton and a dragging move passes LeftButton.
    const QPointF at(p.x, w->height() - p.y);
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Every item of a menu bar as assistive technology names it, submenus included.
void menuNames(QAccessibleInterface* item, QStringList& names) {
    // Walks the tree depth first and adds a name before those of its children. Null items are
    // skipped, so a caller may pass the result of a failed query directly.
    if (!item) return;
    for (int i = 0; i < item->childCount(); ++i) {
        QAccessibleInterface* c = item->child(i);
        if (!c) continue;
        if (c->role() == QAccessible::MenuItem || c->role() == QAccessible::PopupMenu) names << c->text(QAccessible::Name);
        menuNames(c, names);
    }
}

// The Song Editor over a real song: opened from the main window's Edit menu, a block dragged out with
// the mouse, a screenshot saved (build folder, songeditor-<scale>x.png), the menus and grid named.
TEST_F(ProgramTest, SongEditorShowsARealSongWithABlockAndNamesItsControls) {
    std::ofstream("MPU.SIM").put('\0');
    // copy_file throws if the source is missing or the target already exists, so the test stops
    // here instead of running on without its song.
    std::filesystem::copy_file(VRL_MIDI_DIR "/pdmrpeach-sedated.mid", dir + "/SEDATED.MID");
    bool marked = false;
    QStringList names;
    QString gridName, gridDescription;
    const int rc = run({"/Z"}, [&] {
        setSongFileName("SEDATED.MID");
        ASSERT_EQ(identifySongFile(windowSongSink()), 0);
        ASSERT_EQ(loadSong(windowSongSink()), 0);
        // As wide as fits the screen (a high-density one has fewer logical pixels).
        const int32_t width = std::min(760, desktopSize().cx - 40), height = std::min(400, desktopSize().cy - 80);
        // Set before the menu command, since the editor is expected to open at this size; the wait
        // below compares its width.
        settings.editorPos.cx = width;
        settings.editorPos.cy = height;
        userMenu(mainWindow.frame, CMD_SONG_EDITOR);
        ASSERT_TRUE(waitUntil([&] { return songEditor.placed && songEditor.cx == width; }));
        EXPECT_TRUE(menuItemChecked(mainWindow.frame, CMD_SONG_EDITOR));
        QWidget* grid = qtWidget(songEditor.client);
        ASSERT_NE(grid, nullptr);
        // Tracks 2 to 5, measures 3 to 10, as a user drags it.
        const Point from{columnLeft(2) + 3, rowTop(1) - 5}, to{columnLeft(9) + 3, rowTop(4) - 5};
        // Rows and columns count from 0, so columnLeft(2) is measure 3 and rowTop(1) is track 2.
        // The offsets of 3 to the right and 5 down put the points inside their cells, clear of the
        // grid lines.
        mouseAt(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouseAt(grid, QEvent::MouseMove, {(from.x + to.x) / 2, (from.y + to.y) / 2}, Qt::LeftButton);
        mouseAt(grid, QEvent::MouseMove, to, Qt::LeftButton);
        mouseAt(grid, QEvent::MouseButtonRelease, to, Qt::NoButton);
        // The same zero-based numbers: tracks 1 to 4 and measures 2 to 9 here are tracks 2 to 5
        // and measures 3 to 10 as shown to the user.
        marked = songEditor.blockExists && songEditor.firstTrack == 1 && songEditor.lastTrack == 4 &&
                 songEditor.firstMeasure == 2 && songEditor.lastMeasure == 9;
        QWidget* frame = qtWidget(songEditor.frame);
        // A fixed pause with a condition that stays false, to let the marked block be drawn before
        // the picture is taken.
        waitUntil([] { return false; }, 300);
        const QString scale = QString::number(frame->devicePixelRatioF());
        frame->grab().save(QStringLiteral(VRL_BINARY_DIR "/songeditor-") + scale + QStringLiteral("x.png"));
        if (auto* mw = qobject_cast<QMainWindow*>(frame)) menuNames(QAccessible::queryAccessibleInterface(mw->menuBar()), names);
        // The popup menus are walked as well as the bar. A name may be collected twice, which does
        // no harm because the check below only asks whether it is present.
        for (QMenu* m : frame->findChildren<QMenu*>()) menuNames(QAccessible::queryAccessibleInterface(m), names);
        QAccessibleInterface* g = QAccessible::queryAccessibleInterface(grid);
        ASSERT_NE(g, nullptr);
        gridName = g->text(QAccessible::Name);
        gridDescription = g->text(QAccessible::Description);
        EXPECT_TRUE(grid->focusPolicy() & Qt::TabFocus);
        userMenu(songEditor.frame, SE_EXIT);
        // Closing is complete when the frame handle is back to 0; the menu's check mark is tested
        // after that.
        EXPECT_TRUE(waitUntil([] { return songEditor.frame == 0; }));
        EXPECT_FALSE(menuItemChecked(mainWindow.frame, CMD_SONG_EDITOR));
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(marked) << "the drag did not mark tracks 2 to 5, measures 3 to 10";
    for (const char* want : {"File", "Save", "Exit", "Edit", "Cut", "Copy", "Paste", "Delete", "Track Edit", "Function",
                             "Play", "Pause", "Refresh", "SysReset", "Grid lines", "Help", "Help for help"}) {
        // Accepts the exact name or the name followed by a blank and more text. "Save" would match
        // "Save as", but "Play" would not match "Playback".
        const bool found = std::any_of(names.begin(), names.end(), [&](const QString& n) {
            return n == QLatin1String(want) || n.startsWith(QLatin1String(want) + QLatin1Char(' '));
        });
        EXPECT_TRUE(found) << "no menu item named " << want << " in " << names.join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_EQ(gridName, QStringLiteral("Song Editor measure grid"));
    EXPECT_EQ(gridDescription, QStringLiteral("Block: tracks 2 to 5, measures 3 to 10"));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
}

// The key 1 opens the Track Event Editor of track 1 beside the main window; the key again brings it
// forward; the Content column shows the open editor until Done.
TEST_F(ProgramTest, KeyOneOpensTheTrackEditor) {
    std::ofstream("MPU.SIM").put('\0');
    const int rc = run({"/Z"}, [&] {
        const uint8_t bytes[] = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00, 0x00, 0xFC};
        // Fills track 1 directly, without a song file. The used length has to be set along with
        // the buffer, as it tells how many of the bytes belong to the track.
        std::memcpy(tracks.buffer[0], bytes, sizeof bytes);
        song.usedLength[0] = sizeof bytes;
        userKey(mainWindow.client, KC_CHAR, '1', 0);
        // Editors are indexed by track from 0, so the key 1 belongs to editors[0]. The handle is
        // kept to compare it after the second key press.
        const Hwnd dlg = editors[0].window;
        ASSERT_NE(dlg, 0u);
        ASSERT_TRUE(waitUntil([&] { return qtWidget(dlg) && qtWidget(dlg)->isVisible(); }, 5000));
        auto* view = qobject_cast<QAbstractItemView*>(qtWidget(editors[0].list));
        ASSERT_NE(view, nullptr);
        // Waits for the row count because the dialog can be visible before its list has been
        // filled.
        EXPECT_TRUE(waitUntil([&] { return view->model()->rowCount() == 7; }, 5000)) << "the list shows every line";
        checkDialog(dlg);
        // The result is a bit mask with bit 0 for track 1, so 0x0001 also says that no other track
        // has an editor open.
        EXPECT_EQ(shellHooks.openEditors(), 0x0001);
        userKey(mainWindow.client, KC_CHAR, '1', 0);
        EXPECT_EQ(editors[0].window, dlg);
        userClick(windowFromId(dlg, ID_EDIT_DONE));
        // Carries out the deletions left by Done before the mask is read again.
        flushDeletes();
        EXPECT_EQ(shellHooks.openEditors(), 0);
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vrl::test

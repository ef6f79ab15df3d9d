// The Track Event Editor on Qt's offscreen platform, on a 1920x1080 screen (1x, and 2x scale in the
// _2x run): it fits the screen, its list grows with the window and its controls stay in place;
// screenshots go to the build folder (screenshots/editor_*.png).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devlink/devlink.h"
#include "dialogs/window_song_sink.h"
#include "eventeditor/editor_state.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "sequencer/positioning.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_file.h"
#include "ui/controls.h"
#include "ui/headless/script_responder.h"
#include "ui/qt/qt_backend.h"
#include "ui/window.h"

namespace vrl::test {
namespace {

namespace fs = std::filesystem;

// Checks the editor's layout with real Qt widgets by loading a song, opening the editor on one of
// its tracks and comparing widget geometry before and after changes of size or font. All tests
// share one QApplication, window layer and set of track buffers, built once for the suite. Each
// test goes through openEditor, which closes earlier editors and loads the song again, so no test
// builds on another's window. Geometry is read only after settle has let pending layout work run.
class EditorOnScreen : public ::testing::Test {
protected:
    // The environment variables have to be set before the QApplication is constructed, because Qt
    // picks its platform and scale factor there; later changes would have no effect.
    static void SetUpTestSuite() {
        // A 1920x1080 screen; the _2x program runs at twice the scale.
        const std::string platform = std::string("offscreen:configfile=") + VRL_SOURCE_DIR +
                                     "/tests/eventeditor_qt/screen_1080.json";
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        const std::string program = program_invocation_short_name;
        // The size test keeps the subtraction from wrapping below zero. A name such as
        // test_eventeditor_qt_2x has 22 characters, so the comparison starts at 19 and sees "_2x".
        if (program.size() > 3 && program.compare(program.size() - 3, 3, "_2x") == 0) ::setenv("QT_SCALE_FACTOR", "2", 1);
        // QApplication keeps a reference to argc and uses argv as long as it lives, so these are
        // static rather than locals that end with this function.
        static int argc = 1;
        static char name[] = "test_eventeditor_qt";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        initWindowThread();
        installQtBackend();
        installScriptResponder();
        setBeepSound(false);
        setBeepWaits(false);
        registerResources();
        registerDialogTemplates();
        openSimulatedLink();
        int32_t sizes[16];
        for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        clearSong();
    }
    // Editors and the window layer go before the application, since no QWidget may outlive its
    // QApplication.
    static void TearDownTestSuite() {
        closeAllEditors();
        resetWindowLayer();
        uninstallQtBackend();
        freeTrackBuffers();
        delete app;
        app = nullptr;
    }
    // Work done in one queue can give rise to work in the other, so both are drained in turn. Five
    // rounds is a fixed bound, not a wait until both are idle.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            pumpMessages();
            QApplication::processEvents();
        }
    }
    static void shoot(QWidget* w, const std::string& what) {
        const fs::path shots = fs::path(VRL_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        // The rounded pixel ratio goes into the file name (_x1, _x2), so the runs at the two
        // scales do not overwrite each other's pictures.
        const int scale = qRound(w->devicePixelRatioF());
        const fs::path file = shots / ("editor_" + what + "_x" + std::to_string(scale) + ".png");
        ASSERT_TRUE(w->grab().toImage().save(QString::fromStdString(file.string())));
    }
    // The control lies wholly inside its dialog.
    static void expectInside(Hwnd dlg, uint16_t id) {
        QWidget* dialog = qtWidget(dlg);
        QWidget* c = qtWidget(windowFromId(dlg, id));
        ASSERT_NE(c, nullptr) << id;
        EXPECT_TRUE(dialog->rect().contains(c->geometry())) << "control " << id;
    }
    // Every control but the list can be brought into view: the dialog's scroll area scrolls to it
    // (the list is the one that may be larger than the view).
    static void expectEveryControlReachable(Hwnd dlg) {
        QWidget* dialog = qtWidget(dlg);
        auto* area = dialog->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        int reached = 0;
        for (const ControlTemplate& t : editorTemplate(DLG_TRACK_EDITOR)->controls) {
            QWidget* c = qtWidget(windowFromId(dlg, t.id));
            // isHidden() is true only for a control hidden itself; one that is merely scrolled out
            // of view still counts and has to be reached.
            if (t.id == ID_EDIT_LIST || !c || c->isHidden()) continue;
            area->ensureWidgetVisible(c, 0, 0);
            settle();
            // The position is mapped to the viewport, so it includes the scrolling: a control at y
            // 500 in content scrolled by 200 appears at 300, and has to end within the viewport's
            // height.
            const QRect shown(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
            EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "control " << t.id;
            ++reached;
        }
        // Keeps the loop from passing without having checked much, for example if the controls had
        // no widgets.
        EXPECT_GE(reached, 25);
        // By keyboard: the control that takes the focus comes into view.
        area->verticalScrollBar()->setValue(0);
        settle();
        QWidget* last = qtWidget(windowFromId(dlg, ID_EDIT_ALL_NOTES_OFF));
        // The view was put back to the top first; otherwise the loop's last scroll could have left
        // this control visible and the focus would prove nothing.
        setFocus(windowFromId(dlg, ID_EDIT_ALL_NOTES_OFF));
        settle();
        EXPECT_TRUE(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())));
    }
    // Opens the editor on the first track of the test song that holds events.
    static EditorState& openEditor() {
        closeAllEditors();
        settle();
        const std::string path = std::string(VRL_MIDI_DIR) + "/faust-take5.mid";
        setSongFileName(path.c_str());
        // EXPECT is used since the ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_EQ(identifySongFile(windowSongSink()), 0);
        EXPECT_EQ(loadSong(windowSongSink()), 0);
        // A track of two bytes or fewer counts as empty: an end of track with its delay (0x00,
        // 0xFC) already takes two. The search stops at 15, so the index stays valid even if no
        // track qualifies.
        int t = 0;
        while (t < 15 && song.usedLength[t] <= 2) ++t;
        located.index[t] = 0;
        openTrackEditor(t, 0, 9999, 0);
        settle();
        return editors[t];
    }
    static QApplication* app;
};

QApplication* EditorOnScreen::app = nullptr;

TEST_F(EditorOnScreen, FitsTheScreenAndTheListGrowsWithTheWindow) {
    EditorState& e = openEditor();
    ASSERT_NE(e.window, 0u);
    QWidget* w = qtWidget(e.window);
    ASSERT_NE(w, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w->frameGeometry().height(), screen.height()) << "the editor fits the screen";
    EXPECT_LE(w->frameGeometry().width(), screen.width());
    for (uint16_t id : {ID_EDIT_LIST, ID_EDIT_SAVE, ID_EDIT_DONE, ID_EDIT_HELP, ID_EDIT_TIMING, ID_EDIT_CUT,
                        ID_EDIT_PLAY, ID_EDIT_ALL_NOTES_OFF, ID_EDIT_UNDO, ID_EDIT_REDO})
        expectInside(e.window, id);
    shoot(w, "opened");
    // Wider and taller, as the screen allows: the list takes it, the buttons keep their places.
    QWidget* list = qtWidget(e.list);
    QWidget* cut = qtWidget(windowFromId(e.window, ID_EDIT_CUT));
    QWidget* save = qtWidget(windowFromId(e.window, ID_EDIT_SAVE));
    const QSize listBefore = list->size();
    // Distances are taken from the edge each control should follow. With a width of 1000 and Cut
    // at x 800 the distance is 200, so after widening by 240 Cut must be at 1040.
    const int cutFromRight = w->width() - cut->x(), cutTop = cut->y(), saveFromBottom = w->height() - save->y();
    // Growth is capped by the room left. At 2x the screen is 960 units wide, so a frame of 900
    // grows by 60; with no room it grows by 0 and the checks below expect unchanged sizes.
    const int wider = std::max(0, std::min(240, screen.width() - w->frameGeometry().width()));
    const int grow = std::max(0, std::min(200, screen.height() - w->frameGeometry().height()));
    w->resize(w->width() + wider, w->height() + grow);
    settle();
    EXPECT_EQ(list->width(), listBefore.width() + wider);
    EXPECT_EQ(list->height(), listBefore.height() + grow);
    EXPECT_EQ(w->width() - cut->x(), cutFromRight);
    EXPECT_EQ(cut->y(), cutTop);
    EXPECT_EQ(w->height() - save->y(), saveFromBottom);
    shoot(w, "resized");
    e.dirty = false;
}

TEST_F(EditorOnScreen, TextsFitAtALargeFont) {
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(16);
    // Set before the editor opens, so that the dialog is built with the large font.
    QApplication::setFont(large);
    EditorState& e = openEditor();
    ASSERT_NE(e.window, 0u);
    QWidget* w = qtWidget(e.window);
    ASSERT_NE(w, nullptr);
    int buttons = 0;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        ++buttons;
        const QFontMetrics m(b->font());
        int room = b->contentsRect().width();
        // A check box shares its width with the indicator and the gap beside it: 100 wide with 13
        // and 6 taken leaves 81 for the text.
        if (qobject_cast<QCheckBox*>(b)) {
            room -= b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                    b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        }
        EXPECT_LE(m.horizontalAdvance(b->text()), room) << b->text().toStdString();
        EXPECT_LE(m.height(), b->contentsRect().height()) << b->text().toStdString();
    }
    EXPECT_GE(buttons, 20);
    expectEveryControlReachable(e.window);
    shoot(w, "large_font");
    e.dirty = false;
    // The editor closes before the old font returns, so the font change does not reach an open
    // dialog.
    closeAllEditors();
    settle();
    QApplication::setFont(before);
}

// A screen too short for the panel: the editor scrolls to each of its controls.
TEST_F(EditorOnScreen, ScrollsOnAShortScreen) {
    EditorState& e = openEditor();
    ASSERT_NE(e.window, 0u);
    QWidget* w = qtWidget(e.window);
    ASSERT_NE(w, nullptr);
    // Only the height shrinks, so the checks below concern vertical scrolling with the width as
    // opened.
    w->resize(w->width(), 360);
    settle();
    auto* area = w->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the content is taller than the window";
    QWidget* list = qtWidget(e.list);
    EXPECT_GE(list->height(), 120);
    QWidget* cut = qtWidget(windowFromId(e.window, ID_EDIT_CUT));
    EXPECT_GE(cut->x(), list->x() + list->width()) << "the panel stays beside the list";
    expectEveryControlReachable(e.window);
    // Taken after the reachability check, so the picture shows the view scrolled to the control
    // that last took the focus.
    shoot(w, "short_screen");
    e.dirty = false;
    closeAllEditors();
    settle();
}

}  // namespace
}  // namespace vrl::test

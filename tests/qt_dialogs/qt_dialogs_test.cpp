// Each dialog of this folder on the Qt backend (offscreen): it opens, shows its controls and is
// written as a screenshot into the build folder (screenshots/dialog_<id>.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devlink/devlink.h"
#include "dialogs/control_panel.h"
#include "dialogs/preferences.h"
#include "dialogs/utility.h"
#include "platform/beep.h"
#include "resources/dialog_templates.h"
#include "resources/resources.h"
#include "sequencer/app_windows.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "settings/settings.h"
#include "dialogs/file_manager.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/headless/script_responder.h"
#include "ui/qt/qt_backend.h"
#include "ui/window.h"

namespace vrl {

namespace {

namespace fs = std::filesystem;

class QtDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_qt_dialogs";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        initWindowThread();
        installQtBackend();
        installScriptResponder();
        setBeepSound(false);
        setBeepWaits(false);
        registerResources();
        registerDialogTemplates();
        defaultSettings(settings);
        openSimulatedLink();
        int32_t sizes[16];
        for (int32_t& s : sizes) s = DEFAULT_TRACK_SIZE;
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
        clearSong();
        shots = fs::path(VRL_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
    }
    static void TearDownTestSuite() {
        resetWindowLayer();
        uninstallQtBackend();
        freeTrackBuffers();
        delete app;
        app = nullptr;
    }
    void TearDown() override { settle(); }

    static void settle() {
        for (int i = 0; i < 5; ++i) {
            pumpMessages();
            QApplication::processEvents();
        }
    }

    // Shows the dialog, checks its controls have widgets, and writes its screenshot.
    static void shoot(Hwnd dlg, uint16_t id) {
        ASSERT_NE(dlg, 0u);
        showWindow(dlg, true);
        settle();
        QWidget* w = qtWidget(dlg);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        const DialogTemplate* t = auxDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        EXPECT_GE(w->width(), t->cx);
        EXPECT_GE(w->height(), t->cy);
        for (const ControlTemplate& c : t->controls) {
            if (c.id == ID_LABEL) continue;
            EXPECT_NE(qtWidget(windowFromId(dlg, c.id)), nullptr) << "control " << c.id;
        }
        QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull());
        fs::path file = shots / ("dialog_" + std::to_string(id) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
        EXPECT_GT(fs::file_size(file), 1000u);
    }

    static QApplication* app;
    static fs::path shots;
};

QApplication* QtDialogs::app = nullptr;
fs::path QtDialogs::shots;

TEST_F(QtDialogs, ControlPanel) {
    openControlPanel();
    shoot(appWindows.controlPanel, DLG_CONTROL_PANEL);
    destroyWindow(appWindows.controlPanel);
}

TEST_F(QtDialogs, FileManager) {
    char tmpl[] = "/tmp/vrl-qt-files-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string old = fs::current_path().string();
    fs::path deep = fs::path(dir) / "a-folder-with-a-long-name" / "another-level" / "songs-of-this-year";
    fs::create_directories(deep);
    fs::current_path(deep);
    for (const char* f : {"BALLAD.VR", "demo-song.mid", "TWINKLE.MID"}) std::ofstream(f) << "x";
    fs::create_directory("takes");
    openFileManager();
    std::string path = itemText(fileManager.window, FM_PATH);
    EXPECT_EQ(path.substr(0, 3), "...") << path;
    EXPECT_EQ(path.substr(path.size() - 19), "/songs-of-this-year");
    shoot(fileManager.window, DLG_FILE_MANAGER);
    destroyWindow(fileManager.window);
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
    userClick(windowFromId(dlg, CO_MEASURE_LINE));
    shoot(dlg, DLG_COLOURS);
    destroyWindow(dlg);
}

TEST_F(QtDialogs, DataTrace) {
    openDataTrace();
    Hwnd dlg = appWindows.trace;
    userClick(windowFromId(dlg, TR_COMMANDS));
    userClick(windowFromId(dlg, TR_OUTGOING));
    (void)sendCommand(0xD1, 0);
    sendByte(0xC9, SEND_QUEUE);
    sendByte(0x00, SEND_QUEUE_FLUSH);
    pumpTraceLines();
    EXPECT_EQ(listCount(windowFromId(dlg, TR_LIST)), 4);
    shoot(dlg, DLG_TRACE);
    destroyWindow(dlg);
}

TEST_F(QtDialogs, SmallUtilityDialogs) {
    for (uint16_t id : {DLG_PROGRAM_CHANGE, DLG_TRACK_CHANNEL, DLG_TRACK_NAME, DLG_TRACK_SIZE}) {
        SCOPED_TRACE(id);
        Hwnd dlg = loadDialog(HWND_DESKTOP, HWND_DESKTOP, UTILMsgProc, id, id);
        shoot(dlg, id);
        destroyWindow(dlg);
    }
}

}  // namespace

}  // namespace vrl

// The dialogs inside the running program (headless): menus and keys open them, and a song is
// loaded, saved and deleted through the file manager.
#include <filesystem>
#include <fstream>

#include "../shell/shell_fixture.h"
#include "bench/songfiles/generated_smf.h"
#include "shell/dialog_commands.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/song_image.h"
#include "sequencer/track_store.h"
#include "dialogs/file_manager.h"
#include "songfiles/song_file.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"

namespace vrl {

namespace {

namespace fs = std::filesystem;

class ProgramDialogsTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        writeDefaultIni();
        std::ofstream("MPU.SIM").put('\0');
        fs::copy_file(std::string(VRL_MIDI_DIR) + "/mma-twinkle-kar.mid", "SONG.MID");
    }
    void run(std::function<void()> body) {
        ASSERT_EQ(runArgs({"/Z"}, [&] {
                      installDialogCommands();
                      pumpMessages();
                      body();
                  }),
                  0);
    }
    static int32_t indexOf(Hwnd list, const std::string& text) {
        for (int32_t i = 0; i < listCount(list); ++i)
            if (listItemText(list, i) == text) return i;
        return -1;
    }
    // Opens the file manager and loads `name` from its list; the file manager.
    static Hwnd loadFromFileManager(const std::string& name) {
        userMenu(appWindows.frame, CMD_OPEN);
        pumpMessages();
        Hwnd dlg = fileManager.window;
        if (dlg == 0) return 0;
        Hwnd files = windowFromId(dlg, FM_FILES);
        userEnter(files, indexOf(files, name));
        pumpMessages();
        return dlg;
    }
};

TEST_F(ProgramDialogsTest, MenusAndKeysOpenTheDialogs) {
    run([&] {
        Hwnd frame = appWindows.frame;
        for (uint16_t id : {CMD_OPEN, CMD_CONTROL_PANEL, CMD_DATA_TRACE, CMD_PROGRAM_CHANGE, CMD_PREFERENCES})
            EXPECT_TRUE(menuItemEnabled(frame, id)) << id;
        // The function keys are numbered consecutively, so F1 plus 6 is F7. A virtual key goes in
        // the last argument, while a character key goes in the one before it.
        userKey(frame, KC_VIRTUALKEY, 0, uint16_t(VK_F1 + 6));  // F7
        pumpMessages();
        EXPECT_NE(appWindows.controlPanel, 0u);
        userKey(frame, KC_CHAR, 't', 0);
        pumpMessages();
        EXPECT_NE(appWindows.trace, 0u);
        userKey(frame, KC_VIRTUALKEY, 0, uint16_t(VK_F1 + 7));  // F8
        pumpMessages();
        // This check is fatal because the F2 step below works through the open preferences.
        ASSERT_NE(appWindows.preferences, 0u);
        // F2 toggles MIDI thru through the open preferences.
        userKey(frame, KC_VIRTUALKEY, 0, uint16_t(VK_F1 + 1));
        pumpMessages();
        EXPECT_TRUE(settings.options & OPTION_MIDI_THRU);
        userKey(frame, KC_VIRTUALKEY, 0, uint16_t(VK_F1 + 8));  // F9
        pumpMessages();
        EXPECT_NE(fileManager.window, 0u);
        std::vector<uint16_t> modal;
        // The program-change dialog is modal, so the script records its id instead of a handle.
        // The comparison also requires that one key press opens it just once.
        backend->modalScript = [&](Hwnd, uint16_t id) { modal.push_back(id); };
        userKey(frame, KC_CHAR, 'g', 0);
        pumpMessages();
        EXPECT_EQ(modal, std::vector<uint16_t>{1600});
    });
}

TEST_F(ProgramDialogsTest, LoadSaveAndDeleteASong) {
    run([&] {
        Hwnd dlg = loadFromFileManager("SONG.MID");
        ASSERT_NE(dlg, 0u);
        Hwnd files = windowFromId(dlg, FM_FILES);
        EXPECT_EQ(windowText(appWindows.frame), "Vorlane/2 - SONG.MID");
        EXPECT_GT(song.usedLength[0] + song.usedLength[1], 4);

        userEdit(windowFromId(dlg, FM_NAME), "TAKE");
        userClick(windowFromId(dlg, FM_SAVE));
        EXPECT_TRUE(fs::exists("TAKE.VR"));
        EXPECT_EQ(windowText(appWindows.frame), "Vorlane/2 - TAKE.VR");
        EXPECT_NE(indexOf(files, "TAKE.VR"), -1);

        // File Save now writes under the current name without asking for one.
        fs::remove("TAKE.VR");
        userMenu(appWindows.frame, CMD_SAVE);
        pumpMessages();
        EXPECT_TRUE(fs::exists("TAKE.VR"));

        scriptAnswer(MB_RESULT_YES);
        userEdit(windowFromId(dlg, FM_NAME), "SONG.MID");
        userClick(windowFromId(dlg, FM_DELETE));
        EXPECT_FALSE(fs::exists("SONG.MID"));
        EXPECT_EQ(indexOf(files, "SONG.MID"), -1);

        // File New re-runs the file manager's start: the name field empties.
        userEdit(windowFromId(dlg, FM_NAME), "typed");
        songModified = false;
        userMenu(appWindows.frame, CMD_NEW);
        pumpMessages();
        EXPECT_EQ(itemText(dlg, FM_NAME), "");
    });
}

// A song of 1 MB, 16 tracks of about 70 KB, loads under the default track size of 40000 bytes:
// each track is enlarged to fit and the program says so once for each.
TEST_F(ProgramDialogsTest, ASongLargerThanTheTrackSizeLoads) {
    const std::vector<uint8_t> big = bench::generatedSmf(1 << 20);
    std::ofstream("BIG.MID", std::ios::binary)
        .write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
    run([&] {
        clearScriptedBoxes();
        ASSERT_NE(loadFromFileManager("BIG.MID"), 0u);
        EXPECT_EQ(windowText(appWindows.frame), "Vorlane/2 - BIG.MID");
        std::vector<std::string> notes;
        for (const ScriptedBox& b : scriptedBoxes()) notes.push_back(b.text);
        ASSERT_EQ(notes.size(), 16u);
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(tracks.setSize[t], DEFAULT_TRACK_SIZE);
            EXPECT_GT(song.usedLength[t], DEFAULT_TRACK_SIZE);
            EXPECT_LE(song.usedLength[t], tracks.size[t]);
            EXPECT_EQ(notes[t], "Note: track " + std::to_string(t + 1) + " was enlarged to " +
                                    std::to_string(tracks.size[t]) + " bytes");
        }
    });
}

}  // namespace

}  // namespace vrl

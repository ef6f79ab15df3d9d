// Start-up on the headless backend: the failures with their messages and exit code 8, the first start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/beep.h"
#include "platform/instance_lock.h"
#include "devlink/devlink.h"
#include "ui/app_windows.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "shell/startup.h"
#include "tests/shell/shell_fixture.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {
namespace {

using StartupTest = ShellFixture;

// Copies the texts in the order shown and leaves the scripted list as it is, so a test can still
// read the kind or title of the same boxes afterwards.
std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    for (const ScriptedBox& b : scriptedBoxes()) texts.push_back(b.text);
    return texts;
}

TEST_F(StartupTest, SecondInstanceIsRefused) {
    writeDefaultIni();
    // The test holds the lock itself and so plays the first instance. It has to be held across the
    // whole run, and is released before the checks so that a failing one cannot leave it taken.
    InstanceLock other;
    ASSERT_EQ(acquireInstanceLock(other), INSTANCE_OK);
    EXPECT_EQ(runArgs({"/Z"}), 8);
    releaseInstanceLock(other);
    ASSERT_EQ(boxTexts(), std::vector<std::string>{"Vorlane/2 is already active"});
    EXPECT_EQ(scriptedBoxes()[0].kind, 'E');
}

// One start-up that must end with code 8. The two settings flags write the same file, the invalid
// one last, so a case sets at most one of them; with neither, the first-start note would join the
// expected boxes.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    bool ini;          // a valid VRLNPM.INI is there
    bool badIni;       // an invalid one is there
    bool simFile;      // MPU.SIM is there
    // Queued before the run and used in order. A box may have no entry here, as in InvalidIni.
    std::vector<int> answers;
    // The complete list in order, so an additional box fails the case just as a missing one does.
    std::vector<std::string> boxes;
};

class StartupFailure : public ShellFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsItsMessagesAndEndsWithEight) {
    const FailureCase& c = GetParam();
    if (c.ini) writeDefaultIni();
    if (c.badIni) {
        std::ofstream f("VRLNPM.INI", std::ios::binary);
        // The length is that of a real settings file, so it is the zero content that gets refused,
        // not a short read. The explicit count is needed because the bytes are all NUL.
        f << std::string(SETTINGS_SIZE, '\0');
    }
    if (c.simFile) std::ofstream("MPU.SIM").put('\0');
    for (int a : c.answers) scriptAnswer(a);
    EXPECT_EQ(runArgs(c.args), 8);
    EXPECT_EQ(boxTexts(), c.boxes);
    EXPECT_FALSE(isWindow(appWindows.main));
}

// The last argument names each test after its case, so names must be unique and made of letters,
// digits or underscores. LongArgumentCut passes 39 characters and expects the first 12 back: "/P:"
// and nine letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    ::testing::Values(
        FailureCase{"InvalidIni", {"/Z"}, false, true, true, {}, {"Invalid VRLNPM.INI file; erase it and restart"}},
        FailureCase{"NoInterfaceCancel", {}, true, false, true, {MB_RESULT_CANCEL},
                    {"Cannot open VORLANE$  RC:2,\nwill use simulated MPU"}},
        FailureCase{"SimulationWithoutFile",
                    {"/z"},
                    true,
                    false,
                    false,
                    {MB_RESULT_OK},
                    {"Cannot open MPU.SIM  RC:2,\nwill use simulated MPU",
                     "Cannot open MPU.SIM, make sure there is a file by that name in the current directory"}},
        // Nothing to fall back on: the one box says how to start the driver.
        FailureCase{"NoInterfaceNoFile", {}, true, false, false, {},
                    {"Cannot open VORLANE$  RC:2: the vorlane driver is not running.\nStart it with \"vorlane &\" (or "
                     "\"systemctl --user start vorlane\") and start Vorlane/2 again."}},
        FailureCase{"BadOption", {"/Q"}, true, false, true, {}, {"Incorrect input parm: /Q\n"}},
        FailureCase{"NoSlash", {"songs"}, true, false, true, {}, {"Incorrect input parm: songs\n"}},
        FailureCase{"LongArgumentCut", {"/P:abcdefghijklmnopqrstuvwxyz0123456789"}, true, false, true, {},
                    {"Incorrect input parm: /P:abcdefghi\n"}},
        FailureCase{"MissingSongDirectory", {"/Z", "/P:c:\\nosuchdir"}, true, false, true, {},
                    {"Error setting requested directory  RC:3"}},
        FailureCase{"BadDrive", {"/Z", "/P:1:\\songs"}, true, false, true, {},
                    {"Invalid drive specified for song path"}}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(StartupTest, FirstStartWritesTheDefaultSettingsFile) {
    std::ofstream("MPU.SIM").put('\0');
    bool ran = false;
    int rc = runArgs({"/Z"}, [&] {
        // Without this flag a run that never reached the callback would silently skip the check
        // inside it.
        ran = true;
        EXPECT_NE(appWindows.main, 0u);
        post(appWindows.main, WM_CLOSE);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(ran);
    ASSERT_FALSE(scriptedBoxes().empty());
    EXPECT_EQ(scriptedBoxes()[0].text, "VRLNPM.INI not found; using defaults");
    EXPECT_EQ(scriptedBoxes()[0].kind, 'I');
    std::string image = readFile("VRLNPM.INI");
    // Stops the test here if the file is missing or short, since the checks below index up to byte
    // 795.
    ASSERT_EQ(image.size(), size_t(SETTINGS_SIZE));
    EXPECT_EQ(uint8_t(image[133]), 0x08);
    // Stored low byte first: 0xE5 + 0x44 * 256 = 229 + 17408 = 17637. The casts matter where char
    // is signed, as 0xE5 would otherwise read as -27.
    EXPECT_EQ(uint8_t(image[792]) | (uint8_t(image[793]) << 8), 17637);
    EXPECT_EQ(image[794], 0);
    EXPECT_EQ(image[795], 0);
}

// Same setup as the NoInterfaceCancel case, with only the answer changed: OK carries on with the
// simulation where Cancel ends with 8.
TEST_F(StartupTest, NoInterfaceOkFallsBackToTheSimulation) {
    writeDefaultIni();
    std::ofstream("MPU.SIM").put('\0');
    scriptAnswer(MB_RESULT_OK);
    bool simulated = false;
    int rc = runArgs({}, [&] {
        simulated = devlink.simulated;
        post(appWindows.main, WM_CLOSE);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(simulated);
}

// Boxes before the caption is loaded have no title: a fatal error (the caption comes after the
// interface), the settings file's first-start note. The interface fallback is titled itself; the
// caption titles the boxes once loaded, and a fatal error after it.
TEST_F(StartupTest, BoxTitlesBeforeAndAfterTheCaption) {
    struct Case {
        const char* name;
        bool ini;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> boxes;  // text, title
        int rc;
    };
    const Case cases[] = {
        {"first start", false, {"/Z"}, {{"VRLNPM.INI not found; using defaults", ""}}, 0},
        {"fatal before the caption", true, {"/Q"}, {{"Incorrect input parm: /Q\n", ""}}, 8},
        {"interface fallback", true, {}, {{"Cannot open VORLANE$  RC:2,\nwill use simulated MPU", "Vorlane/2"}}, 8},
        {"fatal after the caption", true, {"/Z", "/P:1:\\songs"},
         {{"Invalid drive specified for song path", "Vorlane/2"}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory and the first start writes a settings file, so each begins
        // by removing it.
        std::filesystem::remove("VRLNPM.INI");
        if (c.ini) writeDefaultIni();
        std::ofstream("MPU.SIM").put('\0');
        clearScriptedBoxes();
        // The interface fallback needs this Cancel to end with 8. Every case queues the same
        // answer, so one left over cannot alter a later case.
        scriptAnswer(MB_RESULT_CANCEL);
        EXPECT_EQ(runArgs(c.args, [] { post(appWindows.main, WM_CLOSE); }), c.rc);
        std::vector<std::pair<std::string, std::string>> seen;
        for (const ScriptedBox& b : scriptedBoxes()) seen.emplace_back(b.text, b.title);
        EXPECT_EQ(seen, c.boxes);
    }
    // Holds because the last case gets past loading the caption. The second case expects an empty
    // title after a run that had loaded it, so a title must not carry over into the next start.
    EXPECT_EQ(boxTitle(), "Vorlane/2");
}

TEST_F(StartupTest, SongPathBecomesTheCurrentDirectory) {
    writeDefaultIni();
    std::ofstream("MPU.SIM").put('\0');
    // The directory must exist first; a missing one ends start-up, as in MissingSongDirectory.
    ASSERT_EQ(::mkdir("songs", 0700), 0);
    std::string seen;
    // There is no backslash after the drive, so the path is relative and resolves below the
    // directory the test runs in. The lower-case option letter is accepted too.
    int rc = runArgs({"/Z", "/p:c:songs"}, [&] {
        char buf[4096];
        seen = ::getcwd(buf, sizeof buf) ? buf : "";
        post(appWindows.main, WM_CLOSE);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(seen, dir + "/songs");
}

TEST_F(StartupTest, MainWindowOpensAtTheSavedPlaceOrAtTheDefaultSize) {
    writeDefaultIni();
    std::ofstream("MPU.SIM").put('\0');
    WindowPos pos;
    // Starts at a value other than the expected 0, so the check fails if the callback never runs.
    uint8_t changed = 9;
    runArgs({"/Z"}, [&] {
        pos = windowPos(appWindows.frame);
        changed = settingsChanged;
        post(appWindows.main, WM_CLOSE);
    });
    // 70 average character widths by 29 line heights of the headless font (8 × 16), centred on
    // the headless screen (1280 × 1024).
    EXPECT_EQ(pos.x, (1280 - 70 * 8) / 2);
    // With these numbers the window is 560 by 464 at x 360, y 280.
    EXPECT_EQ(pos.y, (1024 - 29 * 16) / 2);
    EXPECT_EQ(pos.cx, 70 * 8);
    EXPECT_EQ(pos.cy, 29 * 16);
    // Working out the default place must not count as a change to the settings.
    EXPECT_EQ(changed, 0);

    // All four values differ from the defaults checked above, so a second run that ignored the
    // saved place would fail on each of them.
    settings.mainPos.x = 40;
    settings.mainPos.y = 30;
    settings.mainPos.cx = 700;
    settings.mainPos.cy = 500;
    writeIni(settings);
    runArgs({"/Z"}, [&] {
        pos = windowPos(appWindows.frame);
        post(appWindows.main, WM_CLOSE);
    });
    EXPECT_EQ(pos.x, 40);
    EXPECT_EQ(pos.y, 30);
    EXPECT_EQ(pos.cx, 700);
    EXPECT_EQ(pos.cy, 500);
}

}  // namespace
}  // namespace vrl

// The main window on the headless backend: geometry, hit tests, drawn parts, erasing a track, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "devlink/engine_sink.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_names.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "shell/main_window.h"
#include "eventeditor/editor_state.h"
#include "sequencer/positioning.h"
#include "settings/settings.h"
#include "shell/dialog_commands.h"
#include "songeditor/song_editor.h"
#include "tests/shell/shell_fixture.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/window_record.h"

namespace vrl {
namespace {

// Drives the main window on a headless backend that records draw operations in place of a screen.
// The two geometry tests call computeGeometry and hitTestTable directly, for an 800 by 600 window
// with these font metrics. The others start the whole program through run, whose body sends or
// posts messages, pumps the queue and then reads the recorded operations, the windows and the
// song's globals. A posted redraw draws nothing until pumpMessages, so operations are cleared
// before the pump and read after it. The song, transport and settings are shared state, which the
// tests put back where a later step depends on it.
const FontMetrics fm{8, 16, 8, 4};

TEST(MainGeometry, ColumnsRowsButtonsAndBoxes) {
    TableGeometry g = computeGeometry(800, 600, fm);
    EXPECT_EQ(g.top, 584);           // H' = H - lh
    EXPECT_EQ(g.usableWidth, 792);   // W' = W - cw
    EXPECT_EQ(g.pitch, 20);
    // Coordinates grow upward, so the bottom is the smaller number: 17 rows of 20, the heading and
    // 16 tracks, reach from 584 down to 244.
    EXPECT_EQ(g.bottom, 584 - 17 * 20);
    // Left edge at a third of W' minus 6 character widths minus 2.
    EXPECT_EQ(g.x[0], 792 / 3 - 48 - 2);
    EXPECT_EQ(g.x[1], g.x[0] + 16 + 6);
    // The column widths are checked as differences. With x[0] = 214 the further edges fall at 236,
    // 308, 380, 412 and 484.
    EXPECT_EQ(g.x[2] - g.x[1], 72);
    EXPECT_EQ(g.x[3] - g.x[2], 72);
    EXPECT_EQ(g.x[4] - g.x[3], 32);
    EXPECT_EQ(g.x[5] - g.x[4], 72);
    // Row 0 lies below the heading row; row 15 is the last.
    EXPECT_EQ(g.indexCell[0].yBottom, 584 + 2 - 40);
    EXPECT_EQ(g.indexCell[0].yTop, 584 + 2 - 40 + 16);
    EXPECT_EQ(g.indexCell[15].yBottom, 584 + 2 - 40 - 15 * 20);
    EXPECT_EQ(g.indexCell[3].xLeft, g.x[4] + 4);
    EXPECT_EQ(g.indexCell[3].xRight, g.x[5] - 2);
    EXPECT_EQ(g.chCell[3].xLeft, g.x[3] + 3);
    EXPECT_EQ(g.nameCell[3].xRight, 792 - 4);
    EXPECT_EQ(g.display.xLeft, 792 / 5);
    // The buttons divide the full window, 800 / 5 by 600 / 8, while the display area starts at a
    // fifth of the reduced width, 792 / 5 = 158.
    EXPECT_EQ(g.buttonWidth, 160);
    EXPECT_EQ(g.buttonHeight, 75);
    // Boxes of w = W / 8 from y 4 to H / 15, shrunk by md.
    EXPECT_EQ(g.beatBox.xLeft, 200 + 4);
    EXPECT_EQ(g.beatBox.xRight, 300 - 4);
    EXPECT_EQ(g.beatBox.yBottom, 8);
    EXPECT_EQ(g.beatBox.yTop, 40 - 4);
    EXPECT_EQ(g.measureBox.xLeft, 600 + 4);
    EXPECT_EQ(g.lampRect.xLeft, 300);
    EXPECT_EQ(g.lampRect.xRight, 300 + 792 / 12);
    EXPECT_EQ(g.lampRect.yTop, 584 / 7);
}

TEST(MainGeometry, DoubleClickHitTests) {
    TableGeometry g = computeGeometry(800, 600, fm);
    struct Case {
        int32_t x, y;
        int track;
        TableColumn column;
    };
    int32_t row1Top = g.top - g.pitch;  // track 1's row: from H' - 2p to H' - p, both ends
    // Rows include both their edges and the upper row is tried first: track 1 covers y 564 down to
    // 544, and 543 is the first y of track 2. The table's last y, 244, still belongs to track 16,
    // and 243 hits nothing. Channel also wins both of its side edges, x[3] against Content and
    // x[4] against Index.
    const Case cases[] = {
        {g.x[2] + 5, row1Top, 0, TableColumn::Content},
        {g.x[2] + 5, row1Top - g.pitch, 0, TableColumn::Content},  // shared edge: first row wins
        {g.x[2] + 5, row1Top - g.pitch - 1, 1, TableColumn::Content},
        {g.x[3], row1Top - 1, 0, TableColumn::Channel},
        {g.x[4], row1Top - 1, 0, TableColumn::Channel},  // Ch before Index on their shared edge
        {g.x[4] + 1, row1Top - 1, 0, TableColumn::Index},
        {g.x[5] + 1, row1Top - 1, 0, TableColumn::Name},
        {g.usableWidth, row1Top - 1, 0, TableColumn::Name},
        {g.x[1] + 1, row1Top - 1, 0, TableColumn::Size},
        {g.x[0] + 1, row1Top - 1, 0, TableColumn::Number},
        {g.x[2] + 5, g.top - 1, -1, TableColumn::None},           // the heading row
        {g.x[2] + 5, g.top - 17 * g.pitch - 1, -1, TableColumn::None},  // below the 16th row
        {g.x[2] + 5, g.top - 17 * g.pitch, 15, TableColumn::Content},
    };
    for (const Case& c : cases) {
        TableHit hit = hitTestTable(g, {c.x, c.y});
        EXPECT_EQ(hit.track, c.track) << c.x << "," << c.y;
        // The column is compared only on a hit; for a miss the track number -1 decides.
        if (c.track >= 0) {
            EXPECT_EQ(int(hit.column), int(c.column)) << c.x << "," << c.y;
        }
    }
}

class MainWindowTest : public ShellFixture {
protected:
    // The files must be there before run starts the program, which works with VRLNPM.INI. The
    // stream is a temporary, so MPU.SIM is written and closed at the end of its statement.
    void SetUp() override {
        ShellFixture::SetUp();
        writeDefaultIni();
        std::ofstream("MPU.SIM").put('\0');
    }
    // Runs the program; body sees the main window created and sized.
    void run(std::function<void()> body) {
        ASSERT_EQ(runArgs({"/Z"}, [&] {
                      pumpMessages();
                      body();
                  }),
                  0);
    }
    // The drawing order is kept, so a test can index the texts by row.
    std::vector<DrawOp> textOps(const std::vector<DrawOp>& ops) {
        std::vector<DrawOp> out;
        for (const DrawOp& op : ops) {
            if (op.kind == DrawKind::Text) out.push_back(op);
        }
        return out;
    }
    // Tracks 1 to `count` of `measures` measures of one note each (1/4 at timebase 120 and 480 ticks).
    static void songOfTracks(int count, int measures) {
        std::vector<uint8_t> b;
        for (int m = 0; m < measures; ++m) b.insert(b.end(), {0x00, 0x90, 60, 0x40, 0x78, 0x80, 60, 0x40, 0xF8, 0x78, 0xF9});
        b.insert(b.end(), {0x00, 0xFC});
        for (int t = 0; t < count; ++t) {
            std::copy(b.begin(), b.end(), tracks.buffer[t]);
            song.usedLength[t] = int32_t(b.size());
        }
        positionSong(-1);
    }
    // Opens the Song Editor (F4), marks tracks 2 to 4 from measure 1 to lastMeasure + 1 and opens them
    // with mouse button 2; the grid, 0 when the editor did not open.
    static Hwnd openSongEditorAndTrackEdit(int lastMeasure) {
        userKey(appWindows.main, KC_VIRTUALKEY, 0, VK_F1 + 3);  // F4
        pumpMessages();
        const Hwnd grid = appWindows.songEditor;
        if (!grid) return 0;
        const int32_t half = (songEditor.h + songEditor.d) / 2;
        const Point from{columnLeft(0) + 4, rowTop(1) - half}, to{columnLeft(lastMeasure) + 4, rowTop(3) - half};
        userMouse(grid, WM_BUTTON1DOWN, from);
        userMouse(grid, WM_MOUSEMOVE, to);
        userMouse(grid, WM_BUTTON1UP, to);
        userMouse(grid, WM_BUTTON2CLICK, to);
        pumpMessages();
        return grid;
    }
    // The whole text must match, padding blanks included, so " Size" and "Size" are different.
    bool drewText(const std::vector<DrawOp>& ops, const std::string& text) {
        return std::any_of(ops.begin(), ops.end(),
                           [&](const DrawOp& op) { return op.kind == DrawKind::Text && op.text == text; });
    }
};

TEST_F(MainWindowTest, ResizeRecreatesTheEightButtons) {
    run([&] {
        Hwnd client = appWindows.main;
        setWindowPos(appWindows.frame, {0, 0, 640, 480});
        // The loop relies on the eight button ids being consecutive. The y values rise with the
        // id, so BTN_SYS_RESET sits at the bottom and BTN_PLAY at the top: at a height of 480 each
        // is 60 high, and Play starts at 420.
        for (uint16_t id = BTN_SYS_RESET; id <= BTN_PLAY; ++id) {
            Hwnd b = windowFromId(client, id);
            ASSERT_NE(b, 0u) << id;
            WindowPos p = windowPos(b);
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, (id - BTN_SYS_RESET) * (480 / 8));
            EXPECT_EQ(p.cx, 640 / 5);
            EXPECT_EQ(p.cy, 480 / 8);
        }
        EXPECT_EQ(windowText(windowFromId(client, BTN_PLAY)), " Play");
        EXPECT_EQ(windowText(windowFromId(client, BTN_RECORD)), "Record ");
        // The old handle is kept to show that resizing destroys the button and makes a new one
        // under the same id, so a button handle must not be held across a resize.
        Hwnd before = windowFromId(client, BTN_PLAY);
        setWindowPos(appWindows.frame, {0, 0, 800, 600});
        EXPECT_FALSE(isWindow(before));
        EXPECT_EQ(windowPos(windowFromId(client, BTN_PLAY)).cx, 160);
        EXPECT_EQ(mainWindow.geometry.x[0], (800 - 8) / 3 - 6 * 8 - 2);
    });
}

TEST_F(MainWindowTest, FullRedrawDrawsEverythingAndMeasureMaskOnlyTheBoxes) {
    run([&] {
        Hwnd client = appWindows.main;
        backend->ops(client).clear();
        post(client, UM_REDRAW, REDRAW_ALL);
        pumpMessages();
        std::vector<DrawOp> all = backend->ops(client);
        for (const char* heading : {"T", " Size", " Content", " Ch", " Index", " Track Name", "Beat", "Tempo",
                                    "Measure"}) {
            EXPECT_TRUE(drewText(all, heading)) << heading;
        }
        EXPECT_TRUE(drewText(all, "16"));
        EXPECT_TRUE(drewText(all, "40000"));
        // Seventeen rows, with the heading, have 16 borders between them, and six columns have 5.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const DrawOp& o) { return o.kind == DrawKind::Line; }),
                  16 + 5);
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const DrawOp& o) {
            return o.kind == DrawKind::Box && o.radiusX == 15 && o.radiusY == 15 && !o.filled;
        }));
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const DrawOp& o) {
            return o.kind == DrawKind::Bitmap && o.bitmap == BMP_BEAT_OFF;
        }));

        // The earlier operations are dropped so that the count below covers the measure redraw
        // alone. The measure is drawn before the tempo, and exactly two operations mean that no
        // box, line or lamp is drawn again.
        backend->ops(client).clear();
        transport.currentMeasure = 12;
        setSongTempo(133);
        post(client, UM_REDRAW, REDRAW_MEASURE);
        pumpMessages();
        std::vector<DrawOp> texts = textOps(backend->ops(client));
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "12");
        EXPECT_EQ(texts[0].color, CLR_WHITE);
        EXPECT_EQ(texts[0].background, CLR_RED);
        EXPECT_EQ(texts[1].text, "133");
        EXPECT_EQ(texts[1].background, CLR_BLUE);
        EXPECT_EQ(backend->ops(client).size(), 2u);  // nothing else is touched
        transport.currentMeasure = 1;
        setSongTempo(100);
    });
}

// A name that play gave (on the play thread) is taken into the song and drawn at the names redraw.
TEST_F(MainWindowTest, ANamePlayGaveIsDrawnAtTheNamesRedraw) {
    run([&] {
        Hwnd client = appWindows.main;
        const uint8_t name[] = {'S', 't', 'r', 'i', 'n', 'g', 's'};
        // The name is stored before the redraw is posted, so it is there when the window thread
        // handles the message. The join makes sure that the message is queued before the pump
        // below.
        std::thread player([&] {
            putPlayedName(2, name, sizeof name);
            post(client, UM_REDRAW, REDRAW_NAMES);
        });
        player.join();
        backend->ops(client).clear();
        pumpMessages();
        // The seven letters are filled up with nine blanks to the full sixteen of a track name.
        EXPECT_EQ(std::string(song.trackName[2]), "Strings         ");
        EXPECT_TRUE(drewText(backend->ops(client), "Strings         "));
        clearSong();
    });
}

TEST_F(MainWindowTest, IndexColumnFollowsIndexDisplayAndActiveTracks) {
    run([&] {
        Hwnd client = appWindows.main;
        // Only track 1 is active, so texts[0] shows the marked colours and texts[1] the plain
        // ones.
        setActiveTracks(0x0001);
        backend->ops(client).clear();
        post(client, UM_REDRAW, REDRAW_INDEX);
        pumpMessages();
        std::vector<DrawOp> texts = textOps(backend->ops(client));
        ASSERT_EQ(texts.size(), 16u);
        EXPECT_EQ(texts[0].color, CLR_YELLOW);
        EXPECT_EQ(texts[0].background, CLR_BLUE);
        EXPECT_EQ(texts[1].color, settings.mainForeground) << "the table's colours where no mark is";
        EXPECT_EQ(texts[1].background, settings.mainBackground);
        EXPECT_EQ(texts[0].flags & (DT_RIGHT | DT_BOTTOM), DT_RIGHT | DT_BOTTOM);

        // While playing, the play thread's index moves keep the same readable pairs.
        for (int t : {0, 1}) {
            backend->ops(client).clear();
            post(client, UM_DRAW_INDEX, MParam(t), 0);
            pumpMessages();
            std::vector<DrawOp> moved = textOps(backend->ops(client));
            // A single text per message means that moving one track's index redraws its own cell
            // and leaves the other fifteen alone.
            ASSERT_EQ(moved.size(), 1u) << t;
            EXPECT_EQ(moved[0].color, texts[size_t(t)].color) << t;
            EXPECT_EQ(moved[0].background, texts[size_t(t)].background) << t;
        }

        // The command switches the column off. From then on an index redraw gives no text at all,
        // and the change counts as an unsaved setting.
        send(client, WM_COMMAND, CMD_INDEX_DISPLAY);
        pumpMessages();  // the repaint it asked for
        EXPECT_FALSE(menuItemChecked(appWindows.frame, CMD_INDEX_DISPLAY));
        EXPECT_EQ(settingsChanged, 1);
        backend->ops(client).clear();
        post(client, UM_REDRAW, REDRAW_INDEX);
        pumpMessages();
        EXPECT_TRUE(textOps(backend->ops(client)).empty());
        // With 1 left here, closing would ask whether to save the settings, as the CloseQuestions
        // cases show.
        settingsChanged = 0;
        setActiveTracks(0xFFFF);
    });
}

// The track table as assistive technology reads it follows what the table shows: a row per track with
// its number, name, channel, size, measures and state; a SysEx dump track reads (and shows) as a dump.
TEST_F(MainWindowTest, TrackTableIsDescribedRowByRow) {
    run([&] {
        installDialogCommands();
        Hwnd client = appWindows.main;
        const uint8_t notes[] = {0x00, 0x90, 60, 0x40, 0x78, 0x80, 60, 0x40, 0xF8, 0x78, 0xF9, 0x00, 0xFC};
        std::memcpy(tracks.buffer[1], notes, sizeof notes);
        song.usedLength[1] = sizeof notes;
        // The 17 bytes are the sixteen characters of the name and its terminator.
        std::memcpy(song.trackName[1], "Bass line       ", 17);
        setChannelMap(1, 5);
        const uint8_t dump[] = {0xF0, 0x41, 0x10, 0x42, 0xF7, 0x00, 0xFC};
        std::memcpy(tracks.buffer[6], dump, sizeof dump);
        song.usedLength[6] = sizeof dump;
        positionSong(-1);
        // 0x0043 has bits 0, 1 and 6 set, which makes tracks 1, 2 and 7 active. Track 7 still
        // reads "SysEx dump", so a dump takes precedence over the active state, and track 3 is the
        // inactive example.
        setActiveTracks(0x0043);
        post(client, UM_REDRAW, REDRAW_ALL);
        pumpMessages();
        const AccessibleTable& table = windowRecord(client)->table;
        EXPECT_EQ(table.name, "Tracks");
        EXPECT_EQ(table.columns, (std::vector<std::string>{"Track", "Name", "Channel", "Size", "Measures", "State"}));
        ASSERT_EQ(table.rows.size(), 16u);
        ASSERT_EQ(table.rowRects.size(), 16u);
        struct Row {
            int track;
            std::vector<std::string> cells;
        };
        // Names lose their padding here, so a blank name reads as an empty cell. Channel 0 reads
        // "as recorded", and an empty track has the two bytes that clearSong leaves.
        for (const Row& r : {Row{0, {"1", "", "as recorded", "2 of 40000 bytes", "0", "active, empty"}},
                             Row{1, {"2", "Bass line", "5", "13 of 40000 bytes", "1", "active"}},
                             Row{2, {"3", "", "as recorded", "2 of 40000 bytes", "0", "inactive, empty"}},
                             Row{6, {"7", "", "none", "7 of 40000 bytes", "0", "SysEx dump"}}}) {
            EXPECT_EQ(table.rows[size_t(r.track)], r.cells) << r.track + 1;
        }
        // Rows lie top to bottom in the table's bands.
        const TableGeometry& g = mainWindow.geometry;
        // The first row lies one pitch below the table's top, because the heading takes the band
        // above it and is not among the 16 rows.
        EXPECT_EQ(table.rowRects[0].yTop, g.top - g.pitch);
        EXPECT_EQ(table.rowRects[15].yBottom, g.bottom);
        EXPECT_TRUE(drewText(backend->ops(client), "SX")) << "the dump's Ch cell names it";

        // An open editor and a changed channel are read at the next redraw.
        located.index[1] = 0;
        shellHooks.openTrackEditor(1, 0, 9999, client);
        setChannelMap(1, 0);
        // The description is rebuilt only when the table is redrawn, so the channel and the editor
        // state need their redraw bits before the rows are read again.
        post(client, UM_REDRAW, REDRAW_CHANNELS | REDRAW_NUMBERS);
        pumpMessages();
        EXPECT_EQ(windowRecord(client)->table.rows[1][2], "as recorded");
        EXPECT_EQ(windowRecord(client)->table.rows[1][5], "active, in editor");
        editors[1].dirty = false;
        closeAllEditors();
        clearSong();
    });
}

TEST_F(MainWindowTest, DoubleClickOnIndexErasesTrackAfterYes) {
    run([&] {
        Hwnd client = appWindows.main;
        const TableGeometry& g = mainWindow.geometry;
        const int t = 2;
        // Each field that erasing resets gets a different value first, so the checks after Yes
        // cannot pass by chance.
        tracks.buffer[t][0] = 0x10;
        tracks.buffer[t][1] = 0x90;
        song.usedLength[t] = 120;
        setChannelMap(t, 5);
        std::memcpy(song.trackName[t], "Bass line       ", 17);
        cursor[t].index = 40;
        Point at{g.x[4] + 10, g.indexCell[t].yBottom + 2};

        // The answer is queued before the click because send returns only after the click has been
        // handled, question included. The name appears in the question at its full width of
        // sixteen.
        scriptAnswer(MB_RESULT_NO);
        send(client, WM_BUTTON1DBLCLK, mpFromShorts(uint16_t(at.x), uint16_t(at.y)));
        ASSERT_EQ(scriptedBoxes().back().text, "Erase track 3 (Bass line       ) ?");
        EXPECT_EQ(song.usedLength[t], 120);

        transport.transportMode = MODE_PLAY;  // during play the same click does nothing
        size_t boxes = scriptedBoxes().size();
        send(client, WM_BUTTON1DBLCLK, mpFromShorts(uint16_t(at.x), uint16_t(at.y)));
        EXPECT_EQ(scriptedBoxes().size(), boxes);
        transport.transportMode = MODE_IDLE;

        scriptAnswer(MB_RESULT_YES);
        // Cleared so that a true value further down can come only from the erase.
        songModified = false;
        send(client, WM_BUTTON1DBLCLK, mpFromShorts(uint16_t(at.x), uint16_t(at.y)));
        EXPECT_EQ(song.usedLength[t], 2);
        EXPECT_EQ(tracks.buffer[t][0], 0x00);
        EXPECT_EQ(tracks.buffer[t][1], 0xFC);
        EXPECT_EQ(song.channelMap[t], 0);
        EXPECT_EQ(cursor[t].index, 0);
        EXPECT_EQ(std::string(song.trackName[t], 16), std::string(16, ' '));
        EXPECT_TRUE(songModified);
        // Erasing only posts its redraw, so clearing here, after the click and before the pump,
        // leaves just that repaint. It gives 16 * 4 = 64 texts, so blank names and unset channels
        // are drawn as text too.
        backend->ops(client).clear();
        pumpMessages();  // the posted redraw 0x78 repaints the four track columns
        std::vector<DrawOp> texts = textOps(backend->ops(client));
        EXPECT_EQ(texts.size(), 16u * 4);
        songModified = false;
    });
}

// One way of closing the window. The answers are used up in order, one for each expected question.
// The settings state is 0 for unchanged, 1 for changed and 2 once the user has chosen to save;
// closes tells whether the program goes on to end.
struct CloseCase {
    const char* name;
    bool songChanged;
    uint8_t settingsState;
    std::vector<int> answers;
    std::vector<std::string> questions;
    bool closes;
    uint8_t settingsAfter;
};

class CloseQuestions : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestions, AskAndAnswer) {
    const CloseCase& c = GetParam();
    bool quit = false;
    run([&] {
        // Drops boxes from the start of the program, so only the questions that WM_CLOSE asks are
        // compared.
        clearScriptedBoxes();
        songModified = c.songChanged;
        settingsChanged = c.settingsState;
        for (int a : c.answers) scriptAnswer(a);
        send(appWindows.main, WM_CLOSE);
        // Read here, while the program is still running, because it ends after body even when the
        // user has refused to close.
        quit = transport.closing;
        std::vector<std::string> asked;
        for (const ScriptedBox& b : scriptedBoxes()) asked.push_back(b.text);
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(settingsChanged, c.settingsAfter);
        songModified = false;
        // After a refused close the state goes back to 0, so the program can end without another
        // question that has no scripted answer. After an accepted one it has to stay, since 2 is
        // what gets the settings written after the message loop.
        if (!quit) settingsChanged = 0;
    });
    EXPECT_EQ(quit, c.closes);
    // The file must have its full size in every case, saved or not. Whether its contents change is
    // the subject of SavedSettingsAtExitOnlyWhenChosen.
    bool written = readFile("VRLNPM.INI").size() == size_t(SETTINGS_SIZE);
    EXPECT_TRUE(written);
}

const char* const QUIT = "Do you really want to quit?";
const char* const SAVE = "VRLNPM.INI has changed; save changes?";

// With both changes pending, the quit question comes before the one about saving. Cancel keeps the
// program open with the settings still marked as changed, while No closes it and leaves the mark
// at 1. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseQuestions,
    ::testing::Values(CloseCase{"NothingToAsk", false, 0, {}, {}, true, 0},
                      CloseCase{"QuitNo", true, 0, {MB_RESULT_NO}, {QUIT}, false, 0},
                      CloseCase{"QuitYes", true, 0, {MB_RESULT_YES}, {QUIT}, true, 0},
                      CloseCase{"SettingsCancel", false, 1, {MB_RESULT_CANCEL}, {SAVE}, false, 1},
                      CloseCase{"SettingsNo", false, 1, {MB_RESULT_NO}, {SAVE}, true, 1},
                      CloseCase{"SettingsYes", false, 1, {MB_RESULT_YES}, {SAVE}, true, 2},
                      CloseCase{"BothYes", true, 1, {MB_RESULT_YES, MB_RESULT_YES}, {QUIT, SAVE}, true, 2}),
    [](const ::testing::TestParamInfo<CloseCase>& p) { return std::string(p.param.name); });

TEST_F(MainWindowTest, SavedSettingsAtExitOnlyWhenChosen) {
    // Answering Yes writes the record after the loop; No leaves the file as it was.
    run([&] {
        // The default file holds 45 for this value, at byte 156, so 50 there proves a write. The
        // mark is set by hand because assigning the field does not set it, and without it no
        // question would come. The run answered No comes first, so the second one still starts
        // from 45.
        settings.clickNote = 50;
        settingsChanged = 1;
        scriptAnswer(MB_RESULT_NO);
        send(appWindows.main, WM_CLOSE);
    });
    EXPECT_EQ(uint8_t(readFile("VRLNPM.INI")[156]), 45);
    run([&] {
        settings.clickNote = 50;
        settingsChanged = 1;
        scriptAnswer(MB_RESULT_YES);
        send(appWindows.main, WM_CLOSE);
    });
    EXPECT_EQ(uint8_t(readFile("VRLNPM.INI")[156]), 50);
}

TEST_F(MainWindowTest, MenuShowsUnbuiltCommandsDisabled) {
    run([&] {
        Hwnd frame = appWindows.frame;
        EXPECT_TRUE(menuItemEnabled(frame, CMD_JUMBO));
        EXPECT_TRUE(menuItemEnabled(frame, CMD_PRODUCT_INFO));
        EXPECT_TRUE(menuItemChecked(frame, CMD_INDEX_DISPLAY));
        for (uint16_t later : {CMD_CONTROL_PANEL, CMD_BULK_DUMP, CMD_PREFERENCES, CMD_REMOTE_SETUP}) {
            // Only a command without a handler is expected to be greyed out; one that has been
            // given a handler is passed over.
            if (!commandHandler(later)) {
                EXPECT_FALSE(menuItemEnabled(frame, later)) << later;
            }
        }
        // The j key toggles the jumbo display and its check mark.
        ASSERT_NE(appWindows.jumbo, 0u);
        userKey(appWindows.main, KC_CHAR, 'j', 0);
        EXPECT_TRUE(isWindowVisible(appWindows.jumbo));
        EXPECT_TRUE(menuItemChecked(frame, CMD_JUMBO));
        userKey(appWindows.main, KC_CHAR, 'j', 0);
        EXPECT_FALSE(isWindowVisible(appWindows.jumbo));
        // Product information runs modally and closes with its OK button.
        backend->modalScript = [](Hwnd dlg, uint16_t) { userClick(windowFromId(dlg, ID_PRODUCT_OK)); };
        userMenu(frame, CMD_PRODUCT_INFO);
        ASSERT_FALSE(backend->modalsRun.empty());
        EXPECT_EQ(backend->modalsRun.back(), DLG_PRODUCT_INFO);
        backend->modalScript = nullptr;
    });
}


std::vector<int> editorTracks;
// Takes the place of the real track editor and notes only which track was asked for, counted from
// 0. The list is global, so the test empties it before use.
void recordTrackEditor(int track, int32_t, int32_t, Hwnd) { editorTracks.push_back(track); }

TEST_F(MainWindowTest, SongEditorOpensOnceClosesAndReachesTheTrackEditorHook) {
    run([&] {
        editorTracks.clear();
        shellHooks.openTrackEditor = recordTrackEditor;
        EXPECT_TRUE(menuItemEnabled(appWindows.frame, CMD_SONG_EDITOR));
        userKey(appWindows.main, KC_VIRTUALKEY, 0, VK_F1 + 3);  // F4
        pumpMessages();
        const Hwnd editor = appWindows.songEditor;
        ASSERT_NE(editor, 0u);
        EXPECT_TRUE(menuItemChecked(appWindows.frame, CMD_SONG_EDITOR));
        userMenu(appWindows.frame, CMD_SONG_EDITOR);
        EXPECT_EQ(appWindows.songEditor, editor);  // one instance: the second command focuses it
        // Track Edit on a block of track 1 goes through the shell's hook.
        const Point cell{columnLeft(0) + 4, rowTop(0) - 10};
        // Pressing and releasing at one point marks a block of a single cell, so exactly one track
        // reaches the hook.
        userMouse(editor, WM_BUTTON1DOWN, cell);
        userMouse(editor, WM_BUTTON1UP, cell);
        userMouse(editor, WM_BUTTON2CLICK, cell);
        EXPECT_EQ(editorTracks, std::vector<int>{0});
        userClose(frameOf(editor));
        pumpMessages();
        EXPECT_EQ(appWindows.songEditor, 0u);
        EXPECT_FALSE(isWindow(editor));
        EXPECT_FALSE(menuItemChecked(appWindows.frame, CMD_SONG_EDITOR));
        // The recorder is taken out again so that it does not answer for later tests; those that
        // want the real editor call installDialogCommands first.
        shellHooks.openTrackEditor = nullptr;
    });
}


// Track Edit on a block of tracks 2 to 4, measures 1 to 4, opens the real Track Event Editor of each
// track on those measures: each list ends with measure 4.
TEST_F(MainWindowTest, TrackEditOpensThreeTrackEditorsListingTheMarkedMeasures) {
    run([&] {
        installDialogCommands();
        // Five tracks of six measures leave tracks 1 and 5 with notes but unmarked, and leave
        // measures 5 and 6 beyond the block, so opening too much would show.
        songOfTracks(5, 6);
        const Hwnd grid = openSongEditorAndTrackEdit(3);
        ASSERT_NE(grid, 0u);
        const int32_t half = (songEditor.h + songEditor.d) / 2;
        // The END MEASURE lines of a track's editor, from their mark on.
        auto measureEnds = [](int t) {
            std::vector<std::string> ends;
            for (int32_t i = 0; i < listCount(editors[t].list); ++i) {
                const std::string line = listItemText(editors[t].list, i);
                if (line.find("END MEASURE") != std::string::npos) ends.push_back(line.substr(line.find("END MEASURE")));
            }
            return ends;
        };
        for (int t = 0; t < 5; ++t) {
            SCOPED_TRACE(t + 1);
            const bool marked = t >= 1 && t <= 3;
            ASSERT_EQ(editors[t].window != 0, marked);
            if (!marked) continue;
            const std::vector<std::string> ends = measureEnds(t);
            ASSERT_EQ(ends.size(), 4u);
            // rfind with position 0 tests whether the line starts with the text. The blank after
            // the number keeps measure 1 from matching 10.
            for (int m = 0; m < 4; ++m) EXPECT_EQ(ends[size_t(m)].rfind("END MEASURE " + std::to_string(m + 1) + " ", 0), 0u) << ends[size_t(m)];
        }
        // A block further in: track 5, measures 3 and 4; the song is positioned at measure 3.
        userMouse(grid, WM_BUTTON1DOWN, {columnLeft(2) + 4, rowTop(4) - half});
        userMouse(grid, WM_MOUSEMOVE, {columnLeft(3) + 4, rowTop(4) - half});
        userMouse(grid, WM_BUTTON1UP, {columnLeft(3) + 4, rowTop(4) - half});
        // This block is opened from the Song Editor's menu, not with mouse button 2 as before.
        userMenu(frameOf(grid), 2158);
        pumpMessages();
        ASSERT_NE(editors[4].window, 0u);
        const std::vector<std::string> ends = measureEnds(4);
        // The list leaves out measures 1 and 2, yet the numbering follows the song: the first END
        // MEASURE shown is 3.
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_EQ(ends[0].rfind("END MEASURE 3 ", 0), 0u) << ends[0];
        EXPECT_EQ(ends[1].rfind("END MEASURE 4 ", 0), 0u) << ends[1];
    });
}

// Track Edit of a 3-track block opens three editors cascaded, each in view where a click reaches it and
// titled with its track; the clipboard window opens beside the editor that shows it, off its buttons.
TEST_F(MainWindowTest, EditorsOpenedTogetherAreCascadedAndTheClipboardOpensBeside) {
    run([&] {
        installDialogCommands();
        songOfTracks(4, 4);
        ASSERT_NE(openSongEditorAndTrackEdit(1), 0u);
        const WindowPos screen = desktopSize();
        std::vector<WindowPos> places;
        for (int t = 1; t <= 3; ++t) {
            SCOPED_TRACE(t + 1);
            ASSERT_NE(editors[t].window, 0u);
            const WindowPos p = windowPos(editors[t].window);
            EXPECT_GE(p.x, 0);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.x + p.cx, screen.cx);
            EXPECT_LE(p.y + p.cy, screen.cy);
            for (const WindowPos& q : places) {
                // Each editor is compared with all those opened before it and must be at least 20
                // away in both directions, which leaves a strip of the lower one uncovered.
                EXPECT_TRUE(std::abs(p.x - q.x) >= 20 && std::abs(p.y - q.y) >= 20) << "stacked on another editor";
            }
            places.push_back(p);
            EXPECT_NE(windowText(editors[t].window).find("Trk " + std::to_string(t + 1) + " "), std::string::npos)
                << windowText(editors[t].window);
        }
        // The clipboard window beside editor 3, covering none of its buttons.
        const Hwnd editor = editors[2].window;
        userClick(windowFromId(editor, ID_EDIT_SHOW_CLIPBOARD));
        const Hwnd clip = editorShared.clipboardWindow;
        ASSERT_TRUE(isWindowVisible(clip));
        const WindowPos c = windowPos(clip), e = windowPos(editor);
        EXPECT_GE(c.x, 0);
        EXPECT_LE(c.x + c.cx, screen.cx);
        for (Hwnd k : windowRecord(editor)->children) {
            const WindowRecord* r = windowRecord(k);
            if (r->wclass != WindowClass::PushButton && r->wclass != WindowClass::CheckBox) continue;
            // A child's position is relative to its editor, so the editor's own position is added
            // before comparing it with the clipboard window. Only push buttons and check boxes
            // count; the event list may be covered.
            const int32_t x = e.x + r->pos.x, y = e.y + r->pos.y;
            // The rectangles overlap only if they do so in both directions, and touching edges do
            // not count: a button from x 100 to 150 is not covered by a window that starts at 150.
            const bool covered = x < c.x + c.cx && c.x < x + r->pos.cx && y < c.y + c.cy && c.y < y + r->pos.cy;
            EXPECT_FALSE(covered) << "covers \"" << r->text << "\"";
        }
        for (int t = 1; t <= 3; ++t) editors[t].dirty = false;
        closeAllEditors();
    });
}

}  // namespace
}  // namespace vrl

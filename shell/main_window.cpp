// The main client window procedure: layout, paint, mouse and keys, redraw requests, close.
#include "shell/main_window.h"

#include <cstdio>
#include <cstring>

#include "devlink/engine_sink.h"
#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "resources/resources.h"
#include "sequencer/song_values.h"
#include "ui/app_windows.h"
#include "sequencer/song_change.h"
#include "sequencer/metronome.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/recording.h"
#include "sequencer/song_image.h"
#include "sequencer/track_names.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "shell/main_display.h"
#include "settings/settings.h"
#include "ui/timers.h"
#include "ui/window_ops.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/msgbox.h"

namespace vrl {

namespace {

// Runs the main window: WndProc takes the messages and hands the larger jobs to helpers that lay
// out, paint, hit-test and close. The helpers share mainWindow, whose geometry resize computes
// from the client size and the display font; paint and doubleClick read it, so a WM_SIZE has to
// come first. Engine notifications arrive as UM_ messages and end in button states, button texts
// or partial redraws, while commands go to the handler registered for their id. createMainWindow
// builds the frame around WndProc and records the handles, and WM_DESTROY clears the client and
// button handles again.
constexpr uint16_t TIMER_REOPEN_LINK = 0x7A01;

// count says how many of the five bitmap entries are in use, and rate is 0 for the buttons with a
// single picture. The table below is indexed like mainWindow.buttons, so its rows must follow the
// ids from BTN_SYS_RESET to BTN_PLAY, or buttonIndex would pick the wrong window.
struct ButtonSpec {
    uint16_t id;
    const char* text;
    uint16_t bitmaps[5];
    int count;
    uint32_t rate;
};

// Bottom to top.
const ButtonSpec buttonSpecs[8] = {
    {BTN_SYS_RESET, "Sys Reset", {BMP_RESET}, 1, 0},
    {BTN_NOTES_OFF, "Notes Off", {BMP_NOTES_OFF}, 1, 0},
    {BTN_RETAKE, "Re-take", {BMP_RETAKE}, 1, 0},
    {BTN_OVERDUB, "Overdub", {BMP_RECORD, BMP_RECORD_LIT}, 2, 350},
    {BTN_RECORD, "Record ", {BMP_RECORD, BMP_RECORD_LIT}, 2, 325},
    {BTN_PAUSE, "Pause", {BMP_PAUSE}, 1, 0},
    {BTN_FASTFWD, "FastFwd", {BMP_FASTFWD, BMP_FASTFWD_2}, 2, 100},
    {BTN_PLAY, " Play", {BMP_PLAY_FIRST, BMP_PLAY_FIRST + 1, BMP_PLAY_FIRST + 2, BMP_PLAY_FIRST + 3, BMP_PLAY_FIRST + 4},
     5, 125},
};

// The id of the button an engine notification names (0 for none).
uint16_t engineButtonId(MParam button) {
    switch (EngineButton(button)) {
    case EngineButton::Overdub: return BTN_OVERDUB;
    case EngineButton::Record: return BTN_RECORD;
    case EngineButton::Pause: return BTN_PAUSE;
    case EngineButton::FastFwd: return BTN_FASTFWD;
    case EngineButton::Play: return BTN_PLAY;
    }
    return 0;
}

// Relies on the button ids being consecutive. An id outside the bar gives -1, which must be tested
// before it is used as an index.
int buttonIndex(uint16_t id) { return (id >= BTN_SYS_RESET && id <= BTN_PLAY) ? id - BTN_SYS_RESET : -1; }

// Stacks the buttons from the bottom edge up, since y grows upwards: with a client height of 600
// each is 75 high and button 2 starts at y = 150. The client comes in as a parameter because the
// first WM_SIZE can arrive before mainWindow.client is set.
void createButtonBar(Hwnd client, const TableGeometry& g, const bool downBefore[8]) {
    for (int i = 0; i < 8; ++i) {
        const ButtonSpec& b = buttonSpecs[i];
        WindowSpec desc;
        desc.wclass = WindowClass::GraphicButton;
        desc.parent = client;
        desc.owner = client;
        desc.id = b.id;
        desc.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
        desc.text = b.text;
        desc.x = 0;
        desc.y = i * g.buttonHeight;
        desc.cx = g.buttonWidth;
        desc.cy = g.buttonHeight;
        Hwnd h = createWindow(desc);
        mainWindow.buttons[i] = h;
        setControlFont(h, "10.System Proportional");
        setGraphicButton(h, b.bitmaps, b.count, b.rate);
        // A button shown down (play running) stays down across a resize.
        if (downBefore[i]) send(h, GBM_SETSTATE, 1);
    }
}

// Rebuilds everything that depends on the client size or the font. The buttons are destroyed and
// created anew rather than moved, so handles taken from mainWindow.buttons before a resize are no
// longer valid after it.
void resize(Hwnd client, int32_t width, int32_t height) {
    // The layout follows the font the display is drawn in.
    Ps ps = getPs(client);
    selectDisplayFont(ps, fontAttributes(settings).recordLength != 0);
    FontMetrics fm = queryFontMetrics(ps);
    releasePs(ps);
    // The settings record keeps the font measures in its metrics block (first four words here).
    int16_t measures[4] = {fm.averageCharWidth, fm.maxBaselineExtent, fm.emInc, fm.maxDescender};
    // Each measure is stored as two bytes, low byte first: 300 (0x012C) becomes 0x2C, 0x01.
    for (int i = 0; i < 4; ++i) {
        settings.fontMetrics[i * 2] = uint8_t(measures[i] & 0xFF);
        settings.fontMetrics[i * 2 + 1] = uint8_t((measures[i] >> 8) & 0xFF);
    }
    mainWindow.lampBitmapsLoaded = loadBitmap(BMP_BEAT_ON) && loadBitmap(BMP_BEAT_OFF);
    mainWindow.geometry = computeGeometry(width, height, fm);
    bool down[8] = {};
    for (int i = 0; i < 8; ++i) {
        // The state has to be read before the window that holds it is destroyed; createButtonBar
        // then sets it on the new button.
        down[i] = isButtonDown(mainWindow.buttons[i]);
        if (mainWindow.buttons[i]) destroyWindow(mainWindow.buttons[i]);
        mainWindow.buttons[i] = 0;
    }
    createButtonBar(client, mainWindow.geometry, down);
}

// Redraws the whole client whatever part was invalid: it erases, fills the area beside the buttons
// with the background colour and draws with the full mask.
void paint(Hwnd client) {
    Ps ps = beginPaint(client);
    eraseWindow(ps);
    fillRect(ps, mainWindow.geometry.display, settings.mainBackground);
    setColor(ps, settings.mainForeground);
    selectDisplayFont(ps, fontAttributes(settings).recordLength != 0);
    drawMainDisplay(ps, REDRAW_ALL);
    endPaint(ps);
}

// A full redraw only invalidates the client and leaves the drawing to the WM_PAINT that follows. A
// partial mask is drawn at once, without erasing first. A redraw request that arrives in
// MODE_SYSEX also stops the take, before anything is drawn.
void redraw(Hwnd client, uint8_t mask) {
    if (transport.transportMode == MODE_SYSEX) stopTake();
    if (mask == REDRAW_ALL) {
        invalidateWindow(client);
        return;
    }
    Ps ps = getPs(client);
    setColor(ps, settings.mainForeground);
    selectDisplayFont(ps, fontAttributes(settings).recordLength != 0);
    drawMainDisplay(ps, mask);
    releasePs(ps);
}

// The editor of the whole track: it lists from the track's start, not from where play last stood.
void openEditorAt(Hwnd client, int t) {
    located.index[t] = 0;
    if (shellHooks.openTrackEditor) shellHooks.openTrackEditor(t, 0, 9999, client);
}

// Asks first, and any answer but Yes leaves the track as it was. After that the track is down to
// two bytes, its channel map is 0 and its name is 16 blanks with a terminating zero.
void eraseTrack(int t) {
    char text[64];
    std::snprintf(text, sizeof text, "Erase track %d (%.16s) ?", t + 1, song.trackName[t]);
    if (messageBox('C', mainWindow.client, text) != MB_RESULT_YES) return;
    cursor[t].index = 0;
    if (tracks.buffer[t] && tracks.size[t] >= 2) {
        tracks.buffer[t][0] = 0x00;
        tracks.buffer[t][1] = 0xFC;
    }
    song.usedLength[t] = 2;
    setChannelMap(t, 0);
    std::memset(song.trackName[t], ' ', 16);
    song.trackName[t][16] = '\0';
    // Announced once the length, channel map and name are all in place, and before the redraw is
    // posted.
    trackChanged(t);
    post(mainWindow.client, UM_REDRAW, 0x78);
    songModified = true;
}

// Dispatches on the column: Ch, Name and Size open a dialog through the trackDialog hook, Index
// erases, Content opens the editor. The Number column and places outside the columns do nothing.
void doubleClick(Hwnd client, Point p) {
    TableHit hit = hitTestTable(mainWindow.geometry, p);
    if (hit.track < 0) return;
    int t = hit.track;
    switch (hit.column) {
    case TableColumn::Channel:
    case TableColumn::Name:
    case TableColumn::Size: {
        mainWindow.currentTrack = t;
        uint16_t dialog = hit.column == TableColumn::Channel ? 1800 : hit.column == TableColumn::Name ? 1900 : 3300;
        if (shellHooks.trackDialog) shellHooks.trackDialog(dialog, t);
        break;
    }
    case TableColumn::Index:
        // Erasing rewrites the track's buffer and cursor, so it is offered only while the
        // transport is idle.
        if (transport.transportMode == MODE_IDLE) eraseTrack(t);
        break;
    case TableColumn::Content:
        openEditorAt(client, t);
        break;
    default:
        break;
    }
}

// Fast forward works by press and release rather than by click. A press during play pauses first,
// and a press in any other mode but idle is ignored. The release is passed on whatever the mode,
// even when the press was ignored.
void fastForwardControl(Hwnd client, uint16_t code) {
    if (code == GBN_BUTTONDOWN) {
        uint8_t mode = transport.transportMode;
        if (mode == MODE_PLAY) {
            send(client, WM_COMMAND, BTN_PAUSE, mpFromShorts(CMDSRC_OTHER, 0));
        } else if (mode != MODE_IDLE) {
            return;
        }
        // The mode is read again because the pause command just sent may have changed it. Only
        // from idle is the play mask filled from the active tracks; otherwise the mask in force
        // stays.
        if (transport.transportMode == MODE_IDLE) play.playMask = song.activeTracks;
        if (mainWindow.buttons[buttonIndex(BTN_FASTFWD)]) send(mainWindow.buttons[buttonIndex(BTN_FASTFWD)], GBM_SETSTATE, 1);
        startFastForward();
    } else if (code == GBN_BUTTONUP) {
        releaseFastForward();
    }
}

// Returns true when the window may close. A standby state or a busy engine refuses without asking;
// after that the user can still refuse at either question. Nothing is shut down until all these
// checks have passed.
bool closeWindow(Hwnd client) {
    if (transport.standbyState != 0) return false;
    if (isBusy() != 0) return false;
    if (unsavedWork() && messageBox('C', client, "Do you really want to quit?") != MB_RESULT_YES) return false;
    if (settingsChanged != 0) {
        // Yes raises settingsChanged to 2, the value that makes runProgram save after the message
        // loop. No leaves it as it is and goes on closing, and any other answer keeps the window
        // open.
        int answer = messageBox('C', client, "VRLNPM.INI has changed; save changes?");
        if (answer == MB_RESULT_YES) {
            settingsChanged = 2;
        } else if (answer != MB_RESULT_NO) {
            return false;
        }
    }
    wakeClickThread();
    setClosing(true);
    (void)sendCommand(MPU_RESET, 0);
    (void)sendCommand(MPU_RESET, 0);
    mainWindow.helpInstance = false;
    mainWindow.lampBitmapsLoaded = false;
    return true;
}

}  // namespace

// Works in whole pixels with y growing upwards. For 800 x 600 with cw 8, lh 16 and md 4: top is
// 584, usableWidth 792, pitch 20 and bottom 584 - 340 = 244. A third of 792 is 264, so x0 to x5
// are 214, 236, 308, 380, 412 and 484.
TableGeometry computeGeometry(int32_t width, int32_t height, const FontMetrics& fm) {
    TableGeometry g;
    g.width = width;
    g.height = height;
    g.charWidth = fm.averageCharWidth;
    g.lineHeight = fm.maxBaselineExtent;
    g.emInc = fm.emInc;
    g.maxDescender = fm.maxDescender;
    const int32_t cw = g.charWidth, lh = g.lineHeight, md = g.maxDescender;
    g.top = height - lh;
    g.usableWidth = width - cw;
    g.pitch = md + lh;
    g.bottom = g.top - 17 * g.pitch;
    int32_t t = g.usableWidth / 3;
    g.x[0] = t - 6 * cw - 2;
    g.x[1] = g.x[0] + 2 * cw + 6;
    g.x[2] = g.x[1] + 9 * cw;
    g.x[3] = g.x[2] + 9 * cw;
    g.x[4] = g.x[3] + 4 * cw;
    g.x[5] = g.x[4] + 9 * cw;
    for (int r = 0; r < 16; ++r) {
        // Track 0 starts two pitches below the top line, which leaves one pitch free above it.
        // With the numbers above its cells run from y = 546 to 562, and those of track 15 start at
        // 246, just above bottom.
        int32_t y = g.top + 2 - 2 * g.pitch - r * g.pitch;
        g.indexCell[r] = {g.x[4] + 4, y, g.x[5] - 2, y + lh};
        g.chCell[r] = {g.x[3] + 3, y, g.x[4] - 2, y + lh};
        g.nameCell[r] = {g.x[5] + 3, y, g.usableWidth - 4, y + lh};
    }
    g.display = {g.usableWidth / 5, 0, width, height};
    g.buttonHeight = height / 8;
    g.buttonWidth = width / 5;
    // The boxes take the third, fifth and seventh eighth of the width. At 800 x 600 the Beat box
    // is 200 to 300 across and 4 to 40 high before it is shrunk by md to 204 to 296 and 8 to 36.
    int32_t w = width / 8, top = height / 15;
    g.beatBox = inflateRect({2 * w, 4, 3 * w, top}, -md);
    g.tempoBox = inflateRect({4 * w, 4, 5 * w, top}, -md);
    g.measureBox = inflateRect({6 * w, 4, 7 * w, top}, -md);
    // Growing the box by md again restores its outline, so the lamp begins exactly at the box's
    // right edge: x = 300 to 366, y = 40 to 83 in the same example.
    Rect beatOuter = inflateRect(g.beatBox, md);
    g.lampRect = {beatOuter.xRight, beatOuter.yBottom, beatOuter.xRight + g.usableWidth / 12, g.top / 7};
    return g;
}

// Rows are bands one pitch high, a little taller than the drawn cells: with top 584 and pitch 20,
// track 0 covers y = 544 to 564. Neighbouring bands share an edge, and the search from the top
// gives y = 544 to track 0, not track 1.
TableHit hitTestTable(const TableGeometry& g, Point p) {
    TableHit hit;
    for (int r = 1; r <= 16; ++r) {
        int32_t high = g.top - r * g.pitch;
        int32_t low = high - g.lineHeight - g.maxDescender;
        if (p.y >= low && p.y <= high) {
            hit.track = r - 1;
            break;
        }
    }
    if (hit.track < 0) return hit;
    auto within = [&](int32_t a, int32_t b) { return p.x >= a && p.x <= b; };
    // The order of these tests decides the shared edges. Both ends count, so x4 belongs to Ch and
    // x5 to Name, although Index touches both; likewise x2 goes to Size and x3 to Ch rather than
    // to Content.
    if (within(g.x[3], g.x[4])) {
        hit.column = TableColumn::Channel;
    } else if (within(g.x[5], g.usableWidth)) {
        hit.column = TableColumn::Name;
    } else if (within(g.x[1], g.x[2])) {
        hit.column = TableColumn::Size;
    } else if (within(g.x[4], g.x[5])) {
        hit.column = TableColumn::Index;
    } else if (within(g.x[2], g.x[3])) {
        hit.column = TableColumn::Content;
    } else if (within(g.x[0], g.x[1])) {
        hit.column = TableColumn::Number;
    }
    return hit;
}

// The hook is asked only when the song itself is unmodified and an editor has set one.
bool unsavedWork() { return songModified || (shellHooks.editorsUnsaved && shellHooks.editorsUnsaved()); }

MResult WndProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_CREATE:
        // Help is our own pages; the instance exists when the pages are there.
        mainWindow.helpInstance = !helpPage(HELP_MAIN).empty();
        if (!mainWindow.helpInstance) {
            messageBox('I', HWND_DESKTOP, loadString(STR_NO_HELP).c_str());
        }
        return 0;
    case WM_SIZE:
        resize(hwnd, shortLow(mp2), shortHigh(mp2));
        return 0;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_MOVE:
        // Moves made while the window is being set up do not count; otherwise placing the frame at
        // start-up would mark the settings as changed and bring up the save question on closing.
        if (mainWindow.startupComplete && mainWindow.frame) {
            keepWindowPos(settings.mainPos, windowPos(mainWindow.frame));
            settingsChanged = 1;
        }
        return 0;
    case WM_HELP:
        if (mainWindow.helpInstance) uiBackend().showHelp(HELP_MAIN);
        return 0;
    case WM_HELP_ERROR:
        // Only this error ends help: with helpInstance false, later WM_HELP messages do nothing.
        // Other errors just show their box.
        if (shortLow(mp1) == 0x2007) {
            messageBox('E', hwnd, loadString(STR_HELP_TERMINATED).c_str());
            mainWindow.helpInstance = false;
        } else {
            messageBox('E', hwnd, loadString(STR_HELP_ERROR_OCCURRED).c_str());
        }
        return 0;
    case WM_COMMAND: {
        uint16_t id = shortLow(mp1);
        if (CommandHandler h = commandHandler(id)) h(hwnd, id, mp2);
        return 0;
    }
    case WM_CONTROL:
        if (shortLow(mp1) == BTN_FASTFWD) fastForwardControl(hwnd, shortHigh(mp1));
        return 0;
    case WM_BUTTON1DBLCLK:
        // Mouse coordinates are signed 16-bit values, so the casts keep positions left of or below
        // the client negative.
        doubleClick(hwnd, {int16_t(shortLow(mp1)), int16_t(shortHigh(mp1))});
        return defWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON2CLICK:
        togglePause();
        return 0;
    case WM_CHAR: {
        uint16_t flags = uint16_t(mp1);
        uint16_t ch = shortLow(mp2);
        // The keys 1 to 8 open the editors of tracks 0 to 7, so '3' gives track index 2. Key
        // releases are ignored, or one keystroke would open the editor twice.
        if ((flags & KC_CHAR) && !(flags & KC_KEYUP) && ch >= '1' && ch <= '8') openEditorAt(hwnd, ch - '1');
        return 0;
    }
    case UM_REDRAW:
        // The played names are taken over first, so that the redraw below works after they have
        // arrived.
        if (mp1 & REDRAW_NAMES) takePlayedNames();
        redraw(hwnd, uint8_t(mp1));
        return 0;
    case UM_DRAW_INDEX:
        // The background colour travels as an unsigned 32-bit value; casting back through uint32_t
        // restores a negative one.
        drawTrackIndex(int(mp1), int32_t(uint32_t(mp2)));
        return 0;
    case UM_DRAW_BEAT:
        drawBeatDisplay(int(mp1), mp2 != 0);
        return 0;
    case UM_BUTTON_STATE: {
        int i = buttonIndex(engineButtonId(mp1));
        if (i < 0 || !mainWindow.buttons[i]) return 0;
        // Pause has a down value of its own, so mp2 is compared with a different constant for it.
        bool down = engineButtonId(mp1) == BTN_PAUSE ? mp2 == PAUSE_DOWN : mp2 == BUTTON_DOWN;
        send(mainWindow.buttons[i], GBM_SETSTATE, down ? 1 : 0);
        return 0;
    }
    case UM_BUTTON_TEXT: {
        int i = buttonIndex(engineButtonId(mp1));
        // mp2 carries a pointer, so the sender must keep the text alive until this message has
        // been handled.
        if (i >= 0 && mainWindow.buttons[i] && mp2) setWindowText(mainWindow.buttons[i], reinterpret_cast<const char*>(mp2));
        return 0;
    }
    case UM_LINK_LOST:
        messageBox('E', hwnd, stopForLostLink());
        // While idle the interface is looked for every second; a command also reopens it.
        if (devlink.lost) (void)startTimer(hwnd, TIMER_REOPEN_LINK, 1000);
        return 0;
    case WM_TIMER:
        if (uint16_t(mp1) == TIMER_REOPEN_LINK) {
            // The link may have come back by another route, in which case the timer just stops.
            // Otherwise reopening is tried only while idle, and the timer keeps running until an
            // attempt succeeds.
            if (!devlink.lost) {
                (void)stopTimer(hwnd, TIMER_REOPEN_LINK);
            } else if (transport.transportMode == MODE_IDLE && reopenDeviceLink()) {
                (void)stopTimer(hwnd, TIMER_REOPEN_LINK);
            }
            return 0;
        }
        return defWindowProc(hwnd, msg, mp1, mp2);
    case WM_CLOSE:
        // The default handling, which carries the close through, is reached only when closeWindow
        // agrees.
        if (closeWindow(hwnd)) return defWindowProc(hwnd, msg, mp1, mp2);
        return 0;
    case WM_DESTROY:
        // Zero handles make late button notifications fall through the checks above instead of
        // reaching destroyed windows.
        for (Hwnd& b : mainWindow.buttons) b = 0;
        mainWindow.client = 0;
        return 0;
    default:
        return defWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vrl

namespace vrl {

// Returns 0 on success. On failure it has already shown its box and set *exitCode, so the caller
// only has to clean up.
int createMainWindow(int* exitCode) {
    FrameSpec fs;
    fs.flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION | FCF_ICON |
               FCF_ACCELTABLE;
    fs.resourceId = RES_MAIN;
    // fs.title points into this string, so it must live until createFrame has returned.
    std::string title = loadString(STR_WINDOW_TITLE, 22);
    fs.title = title.c_str();
    fs.clientProc = WndProc;
    Hwnd client = 0;
    // The client exists (and may be sized) before createFrame returns.
    Hwnd frame = createFrame(fs, &client);
    if (!frame) {
        messageBox('W', HWND_DESKTOP, loadString(STR_WINDOW_CREATION_FAILED).c_str());
        *exitCode = 1;
        return 1;
    }
    mainWindow.frame = frame;
    mainWindow.client = client;
    appWindows.frame = frame;
    appWindows.main = client;
    if (const auto* menu = menuTemplate(RES_MAIN)) enableBuiltCommands(frame, *menu);
    setMenuItemChecked(frame, CMD_INDEX_DISPLAY, settings.indexDisplay != 0);

    // A stored width of 0 means that no position has been kept yet. The default size is then 70
    // average characters by 29 lines, for example 560 x 464 with a font of 8 x 16.
    if (settings.mainPos.cx != 0) {
        setWindowPos(frame, keptWindowPos(settings.mainPos));
    } else {
        Ps ps = getPs(fontAttributes(settings).recordLength != 0 ? client : HWND_DESKTOP);
        selectDisplayFont(ps, fontAttributes(settings).recordLength != 0);
        FontMetrics fm = queryFontMetrics(ps);
        setWindowPos(frame, {0, 0, 70 * fm.averageCharWidth, 29 * fm.maxBaselineExtent});
        centreWindow(frame, HWND_DESKTOP);  // the first start opens in the middle of the screen
        // The position is read back after centring, so the settings keep what the window really
        // got; a width of 0 counts as failure.
        WindowPos given = windowPos(frame);
        if (given.cx == 0) {
            messageBox('W', HWND_DESKTOP, loadString(STR_WINDOW_POSITIONING_FAILED).c_str());
            *exitCode = 1;
            return 1;
        }
        keepWindowPos(settings.mainPos, given);
    }
    showWindow(frame, true);
    bringToTop(frame);
    return 0;
}

void keepWindowPos(WindowPosition& saved, const WindowPos& pos) {
    saved.x = pos.x;
    saved.y = pos.y;
    saved.cx = pos.cx;
    saved.cy = pos.cy;
}

// Callers test cx for 0 before using this, since a block that was never filled would give an empty
// window.
WindowPos keptWindowPos(const WindowPosition& saved) { return {saved.x, saved.y, saved.cx, saved.cy}; }

}  // namespace vrl

// Drawing of the main display with the presentation-space primitives; window thread.
#include "shell/main_display.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/engine_sink.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/recording.h"
#include "sequencer/song_reset.h"
#include "sequencer/song_values.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "shell/main_state.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/window.h"
#include "ui/window_record.h"

namespace vrl {

namespace {

// Paints the track table, the beat, tempo and measure boxes and the beat lamp from the shared
// song, transport and settings state. drawMainDisplay repaints the parts named in its mask, while
// drawTrackIndex and drawBeatDisplay update single cells and may be called from other threads:
// there they post a message to the client window and return without drawing. Positions come from
// mainWindow.geometry, where a pitch of 0 means there is no layout to draw with. Changes to the
// table are also passed on to assistive technology.
constexpr uint32_t CELL = DT_VCENTER | DT_ERASERECT;

std::string decimal(int64_t v) { return std::to_string(v); }

// The rectangle of row r (0 to 15) between two x positions.
Rect rowRect(const TableGeometry& g, int r, int32_t x0, int32_t x1) {
    // y grows upward and the heading takes the first band. With top 400 and pitch 20, row 0 lies
    // between the rules at 380 and 360 and its text starts at 362, two units above the lower rule;
    // row 1 starts at 342.
    int32_t y = g.top + 2 - 2 * g.pitch - r * g.pitch;
    return {x0, y, x1, y + g.lineHeight};
}

// Bit t is set while track t is open in an editor; without the hook the mask is 0.
uint16_t openEditorMask() { return shellHooks.openEditors ? shellHooks.openEditors() : 0; }

void drawMeasureAndTempo(Ps& ps, const TableGeometry& g) {
    // Read once, so the main and jumbo displays show the same number even if the play thread moves
    // on in between.
    uint16_t measure = transport.currentMeasure;
    drawText(ps, g.measureBox, decimal(measure), CLR_WHITE, CLR_RED, DT_CENTER | CELL);
    if (mainWindow.jumboShown && appWindows.jumbo) setItemInt(appWindows.jumbo, ID_JUMBO_MEASURE, measure);
    drawText(ps, g.tempoBox, decimal(tempoInForce()), CLR_WHITE, CLR_BLUE, DT_CENTER | CELL);
}

void drawFrameAndBoxes(Ps& ps, const TableGeometry& g) {
    const int32_t fg = settings.mainForeground, bg = settings.mainBackground;
    const int32_t md = g.maxDescender;
    setLineWidth(ps, 2);
    moveTo(ps, {g.x[0], g.top});
    boxTo(ps, {g.usableWidth, g.bottom}, false, 15, 15);
    // Sixteen rules cut the box into 17 bands, the heading and 16 tracks; the lower edge of the
    // box closes the last one.
    for (int r = 1; r <= 16; ++r) {
        moveTo(ps, {g.x[0], g.top - r * g.pitch});
        lineTo(ps, {g.usableWidth, g.top - r * g.pitch});
    }
    // x[0] is the left edge of the box, so six columns need only the five separators from x[1] on.
    for (int c = 1; c <= 5; ++c) {
        moveTo(ps, {g.x[c], g.top});
        lineTo(ps, {g.x[c], g.bottom});
    }
    setLineWidth(ps, 1);
    setColor(ps, CLR_RED);
    static const char* const headings[6] = {"T", " Size", " Content", " Ch", " Index", " Track Name"};
    int32_t y = g.top - g.lineHeight;
    drawTextAt(ps, {g.x[0] + 2, y}, headings[0]);
    for (int c = 1; c <= 5; ++c) drawTextAt(ps, {g.x[c], y}, headings[c]);

    setColor(ps, fg);
    // The borders are drawn on rectangles grown by their own width, which leaves the boxes inside
    // free for text that erases its whole rectangle.
    drawBorder(ps, inflateRect(g.beatBox, md), md, CLR_BLACK, CLR_YELLOW);
    drawBorder(ps, inflateRect(g.tempoBox, md), md, CLR_BLACK, CLR_BACKGROUND);
    drawBorder(ps, inflateRect(g.measureBox, md), md, CLR_BLACK, CLR_RED);

    // Captions sit above their boxes by a sixteenth of the table's top position: 20 units for a
    // top of 320. The longest word, Measure, also gets one character width more on each side.
    int32_t up = g.top / 16;
    auto raised = [&](Rect r, int32_t widen) {
        return Rect{r.xLeft - widen, r.yBottom + up, r.xRight + widen, r.yTop + up};
    };
    drawText(ps, raised(g.beatBox, 0), "Beat", fg, bg, DT_CENTER | CELL);
    drawText(ps, raised(g.tempoBox, 0), "Tempo", fg, bg, DT_CENTER | CELL);
    drawText(ps, raised(g.measureBox, g.charWidth), "Measure", fg, bg, DT_CENTER | CELL);

    // Red on white is the colour pair drawBeatDisplay uses for beat 1; its next call replaces this
    // starting value and the unlit lamp.
    drawText(ps, g.beatBox, "1", CLR_RED, CLR_WHITE, DT_CENTER | CELL);
    drawText(ps, g.tempoBox, decimal(tempoInForce()), CLR_WHITE, CLR_BLUE, DT_CENTER | CELL);
    drawText(ps, g.measureBox, "1", CLR_WHITE, CLR_RED, DT_CENTER | CELL);
    drawBitmap(ps, BMP_BEAT_OFF, g.lampRect);
    if (appWindows.jumbo) setItemInt(appWindows.jumbo, ID_JUMBO_SONG_MEASURES, transport.songMeasures);
}

// Yellow where the cell is marked blue or red; elsewhere the table's own colour pair, readable on
// any background the user picked.
int32_t indexTextColor(int32_t background) {
    return background == CLR_BLUE || background == CLR_RED ? CLR_YELLOW : int32_t(settings.mainForeground);
}

void drawIndexCell(Ps& ps, int t, int32_t background) {
    if (!settings.indexDisplay) return;
    const TableGeometry& g = mainWindow.geometry;
    // CLR_BACKGROUND is a request for the table's own background, so the user's colour is put in
    // its place before drawing.
    const int32_t bg = background == CLR_BACKGROUND ? int32_t(settings.mainBackground) : background;
    drawText(ps, g.indexCell[t], decimal(cursor[t].index), indexTextColor(bg), bg,
             DT_RIGHT | DT_BOTTOM | DT_ERASERECT);
}

int32_t indexBackground(int t, uint16_t editors) {
    uint8_t mode = transport.transportMode;
    bool recording = (mode == MODE_RECORD || mode == MODE_OVERDUB || mode == MODE_SYSEX) && record.recordTrack == t;
    // Red takes precedence over blue: an active track that is being recorded or edited shows red.
    // With activeTracks 0x0005 and nothing recorded or edited, tracks 0 and 2 are blue and track 1
    // keeps the table's background.
    if (recording || (editors >> t) & 1) return CLR_RED;
    if ((song.activeTracks >> t) & 1) return CLR_BLUE;
    return settings.mainBackground;
}

bool recordingInto(int t) {
    // One read of the atomic, so all three comparisons judge the same mode while other threads may
    // change it.
    const uint8_t mode = transport.transportMode;
    return (mode == MODE_RECORD || mode == MODE_OVERDUB || mode == MODE_SYSEX) && record.recordTrack == t;
}

std::string trackNameText(int t) {
    // The name field need not end in a NUL, so the length is capped at 16; the padding is then
    // cut, and a name of spaces only becomes empty.
    std::string name(song.trackName[t], strnlen(song.trackName[t], 16));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string trackState(int t, uint16_t editors) {
    std::string state;
    // Puts a comma before each word but the first, giving for example "active, recording".
    auto add = [&state](const char* word) { state += (state.empty() ? "" : ", ") + std::string(word); };
    if (isSysExTrack(t)) {
        add("SysEx dump");
    } else {
        add(((song.activeTracks >> t) & 1u) ? "active" : "inactive");
        // Lengths up to 2 count as empty, not just 0.
        if (song.usedLength[t] <= 2) add("empty");
    }
    if (recordingInto(t)) add("recording");
    if ((editors >> t) & 1u) add("in editor");
    return state;
}

// The track table as assistive technology reads it, one row per track.
void describeTrackTable(const TableGeometry& g) {
    Hwnd client = mainWindow.client;
    // Without a client window or a layout there is nothing to attach the table to and no row
    // rectangles to give.
    if (!client || g.pitch == 0) return;
    AccessibleTable table;
    table.name = "Tracks";
    table.columns = {"Track", "Name", "Channel", "Size", "Measures", "State"};
    const uint16_t editors = openEditorMask();
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const bool dump = isSysExTrack(t);
        const uint8_t channel = song.channelMap[t];
        table.rows.push_back({decimal(t + 1), trackNameText(t),
                              dump ? "none" : channel == 0 ? "as recorded" : decimal(channel),
                              decimal(song.usedLength[t]) + " of " + decimal(settings.trackSize[t]) + " bytes",
                              decimal(dump ? 0 : int64_t(cursor[t].measures)), trackState(t, editors)});
        // Each rectangle is the full band between two rules: with top 400 and pitch 20, track 0
        // spans 360 to 380 across the whole table width.
        table.rowRects.push_back({g.x[0], g.top - (t + 2) * g.pitch, g.usableWidth, g.top - (t + 1) * g.pitch});
    }
    setAccessibleTable(client, table);
}

}  // namespace

void drawMainDisplay(Ps& ps, uint8_t mask) {
    const TableGeometry& g = mainWindow.geometry;
    if (g.pitch == 0) return;
    const int32_t fg = settings.mainForeground, bg = settings.mainBackground;
    // Drawn before the cells, so that they land on top of the frame; partial masks leave the frame
    // alone.
    if (mask == REDRAW_ALL) drawFrameAndBoxes(ps, g);
    // Fetched once, so the number and index cells of one pass agree on which tracks are in an
    // editor.
    uint16_t editors = openEditorMask();
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (mask & REDRAW_NUMBERS) {
            bool open = (editors >> t) & 1;
            drawText(ps, rowRect(g, t, g.x[0] + 2, g.x[1] - 2), decimal(t + 1), open ? CLR_WHITE : fg,
                     open ? CLR_RED : bg, DT_LEFT | CELL);
            drawText(ps, rowRect(g, t, g.x[1] + 2, g.x[2] - 2), decimal(settings.trackSize[t]), fg, bg,
                     DT_RIGHT | CELL);
        }
        if (mask & REDRAW_CONTENT) {
            drawText(ps, rowRect(g, t, g.x[2] + 4, g.x[3] - 2), decimal(song.usedLength[t]), fg, bg,
                     DT_RIGHT | CELL);
        }
        // A SysEx dump track has no channel: its cell says what it holds.
        if (mask & (REDRAW_CHANNELS | REDRAW_CONTENT)) {
            drawText(ps, g.chCell[t], isSysExTrack(t) ? std::string("SX") : decimal(song.channelMap[t]), fg, bg,
                     DT_RIGHT | CELL);
        }
        if (mask & REDRAW_INDEX) drawIndexCell(ps, t, indexBackground(t, editors));
        if (mask & REDRAW_NAMES) {
            drawText(ps, g.nameCell[t], std::string(song.trackName[t], 16), fg, bg, DT_LEFT | CELL);
        }
    }
    if (mask & REDRAW_MEASURE) drawMeasureAndTempo(ps, g);
    // Runs for every mask, so the accessible rows follow even a partial repaint.
    describeTrackTable(g);
}

void drawTrackIndex(int t, int32_t background) {
    // The range test must come before t is used as an index into the cursor and cell arrays.
    if (t < 0 || t >= TRACK_COUNT || !settings.indexDisplay) return;
    Hwnd client = mainWindow.client;
    if (!client) return;
    if (!onWindowThread()) {
        // The colour travels as its 32-bit pattern, -1 as 0xFFFFFFFF, and is not sign-extended
        // should the parameter be wider.
        post(client, UM_DRAW_INDEX, MParam(t), MParam(uint32_t(background)));
        return;
    }
    // The play thread's moves keep the cell's own marking (blue for an active track).
    if (background == CLR_BACKGROUND) background = indexBackground(t, openEditorMask());
    Ps ps = getPs(client);
    // The presentation space has just been obtained, so the font is selected before any text; a
    // recordLength of 0 means the user chose none.
    selectDisplayFont(ps, fontAttributes(settings).recordLength != 0);
    drawIndexCell(ps, t, background);
    releasePs(ps);
    describeTrackTable(mainWindow.geometry);
}

void drawBeatDisplay(int beatNumber, bool lampLit) {
    Hwnd client = mainWindow.client;
    if (!client) return;
    if (!onWindowThread()) {
        // Beat and lamp state travel in the message, so the window thread draws the values of this
        // call even if play has moved on by then.
        post(client, UM_DRAW_BEAT, MParam(beatNumber), lampLit ? 1 : 0);
        return;
    }
    const TableGeometry& g = mainWindow.geometry;
    if (g.pitch == 0) return;
    Ps ps = getPs(client);
    drawBitmap(ps, lampLit ? BMP_BEAT_ON : BMP_BEAT_OFF, g.lampRect);
    // The first beat of a measure stands out by swapped colours: red on white for 1, white on red
    // for the others.
    bool first = beatNumber == 1;
    drawText(ps, g.beatBox, decimal(beatNumber), first ? CLR_RED : CLR_WHITE, first ? CLR_WHITE : CLR_RED,
             DT_CENTER | CELL);
    releasePs(ps);
}

}  // namespace vrl

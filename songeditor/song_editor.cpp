// The Song Editor window: painting from the measure summary, the block, its commands and scrolling.
#include "songeditor/song_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/engine_sink.h"
#include "resources/resource_ids.h"
#include "ui/app_windows.h"
#include "sequencer/playback.h"
#include "sequencer/positioning.h"
#include "sequencer/song_change.h"
#include "sequencer/song_image.h"
#include "sequencer/song_reset.h"
#include "sequencer/song_values.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "songeditor/arrangement.h"
#include "songfiles/song_file.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/timers.h"
#include "ui/window_ops.h"

namespace vrl {

// Draws the song as a grid, one row per track and one column per measure, and edits whole measures
// of a marked block. EDITWndProc routes messages: mouse and Shift+arrow input sets the block in
// the shared state, and commands turn it into new track images through the arrangement functions.
// Those images go in through commitImages, which also records the undo step. Painting reads a
// summary that is rebuilt when stale, so a change only has to invalidate the window. Geometry
// comes from the font metrics taken in resize, with y growing upwards and both scroll offsets in
// pixels. The clipboard and the undo lists live outside the window state and survive closing the
// window.
SongEditorState songEditor;
// Both hooks may be unset: openTrackEditor is tested before each call, and without openEditors no
// track counts as being edited.
SongEditorHooks songEditorHooks;

namespace {

constexpr const char* MISSING_MARKERS = "Missing Measure Markers; Song Editor cannot be used";
constexpr const char* GRID_NAME = "Song Editor measure grid";
// The timer polls the song generation and the file name, so the window needs no notice from the
// code that changes them.
constexpr uint16_t SONG_WATCH_TIMER = 1;
constexpr uint32_t SONG_WATCH_MS = 200;

// A short alias of the same object, so assigning to it in WM_DESTROY resets songEditor itself.
SongEditorState& se = songEditor;

// Height of a track row and also of the ruler strip: the font's full line height plus one more
// descender.
int32_t pitch() { return se.h + se.d; }
// The label column is 17 characters wide: the track number takes the first 3 and the name up to 14
// after them.
int32_t gridLeft() { return 17 * se.w; }
int32_t columnWidth() { return 2 * se.w; }
// Lower end of the rows, raised to 0 when they run past the window's bottom. It limits the
// position line to the rows.
int32_t gridBottom() { return std::max(0, rulerLine() - 16 * pitch() + se.vOffset); }
Rect visibleGrid() { return {gridLeft(), 0, se.cx, rulerLine()}; }
bool idle() { return transport.transportMode == MODE_IDLE; }

// Bit t stands for track t, both ends included: tracks 2 to 4 give 0x1C. A first above last gives
// 0.
uint16_t trackBits(int first, int last) {
    uint16_t bits = 0;
    for (int t = first; t <= last; ++t) bits = uint16_t(bits | (1u << t));
    return bits;
}

// Rectangles that only touch, or do not meet at all, give the all-zero rectangle, so callers can
// test the width alone.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
           std::min(a.yTop, b.yTop)};
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return {};
    return r;
}

void sendMain(uint16_t command) {
    if (appWindows.main) send(appWindows.main, WM_COMMAND, command, mpFromShorts(CMDSRC_OTHER, 0));
}

// The timer calls this on each tick, so the title is compared first and set only when the name has
// really changed.
void setTitle() {
    const std::string name = songFile.fileName[0] ? std::string(songFile.fileName) : std::string("(Untitled)");
    const std::string title = "Vorlane/2 Song Editor - " + name;
    if (se.frame && windowText(se.frame) != title) setWindowText(se.frame, title);
}

// Gives the grid's state as text for accessibility, with tracks and measures counted from 1 as on
// the screen. Call it after a change of the block, or the text describes the old one.
void describeBlock() {
    char text[96];
    if (se.blockExists) {
        std::snprintf(text, sizeof text, "Block: tracks %d to %d, measures %d to %d", se.firstTrack + 1,
                      se.lastTrack + 1, se.firstMeasure + 1, se.lastMeasure + 1);
    } else {
        std::snprintf(text, sizeof text, "No block marked");
    }
    setAccessibleText(se.client, GRID_NAME, text);
}

// Track edit has its own flag because a button press withdraws the block commands but leaves that
// item as it was.
void enableBlockItems(bool cutToDelete, bool trackEdit) {
    for (uint16_t id : {SE_CUT, SE_COPY, SE_PASTE, SE_PASTE_OVER, SE_DELETE}) setMenuItemEnabled(se.frame, id, cutToDelete);
    setMenuItemEnabled(se.frame, SE_TRACK_EDIT, trackEdit);
}

// Inverts a rectangle within the visible grid.
void invertClipped(Ps& ps, const Rect& r) {
    // Without the clip, a block that is partly scrolled out would invert the track names or the
    // ruler.
    Rect c = intersect(r, visibleGrid());
    if (c.xRight > c.xLeft) invertRect(ps, c);
}

// Inverting the same pixels twice restores them. The rectangle must therefore be the one shown,
// not one worked out again from a block that has since moved.
void removeHighlight(Ps& ps) {
    if (se.highlightShown) invertClipped(ps, se.shownHighlight);
    se.highlightShown = false;
}

// Expects no highlight on the screen. A second inversion over the first would clear the overlap,
// and only the newer rectangle is remembered for removal.
void showHighlight(Ps& ps, const Rect& r) {
    invertClipped(ps, r);
    se.shownHighlight = r;
    se.highlightShown = true;
}

// Ranges of the scroll bars for the geometry and song as they stand; offsets are clamped.
void updateScrollBars() {
    // 17 rows are the 16 tracks and the ruler. With a row height of 20 and a window 300 high the
    // range is 0 to 40.
    const int32_t vMax = std::max(0, 17 * pitch() - se.cy);
    // 19 character widths are the label column and one extra column for the end star. With w = 8,
    // 40 measures and a window 400 wide: 640 + 152 - 400 = 392.
    const int32_t hMax = std::max(0, columnWidth() * int32_t(transport.songMeasures) + 19 * se.w - se.cx);
    // The offsets are clamped even without scroll bars, since painting and hit testing use them
    // directly. A song that became shorter pulls the view back here.
    se.vOffset = std::clamp(se.vOffset, 0, vMax);
    se.hOffset = std::clamp(se.hOffset, 0, hMax);
    if (se.vscroll) {
        scrollSet(se.vscroll, se.vOffset, 0, vMax, std::max(1, se.cy));
        enableWindow(se.vscroll, vMax != 0);
    }
    if (se.hscroll) scrollSet(se.hscroll, se.hOffset, 0, hMax, std::max(1, se.cx - gridLeft()));
}

// Touches the state only. The caller has to have removed the highlight already or invalidate the
// window, because once highlightShown is false nothing inverts the old rectangle back.
void resetBlock() {
    se.firstTrack = se.lastTrack = se.firstMeasure = se.lastMeasure = 0;
    se.blockExists = false;
    se.highlightShown = false;
    se.dragState = 0;
    se.cellTrack = se.cellMeasure = -1;
}

// Draws the position line at the current measure, erasing the one drawn before.
void drawPositionLine(Ps& ps) {
    const int32_t top = rulerLine(), bottom = gridBottom();
    // lineX is -1 when no line is on the screen, which is the case after a full paint, so nothing
    // is erased then.
    if (se.lineX >= gridLeft()) {
        setColor(ps, settings.editorBackground);
        moveTo(ps, {se.lineX, top});
        lineTo(ps, {se.lineX, bottom});
    }
    se.lineX = -1;
    // currentMeasure counts from 1, so measure 1 lies on the grid's left edge. The line runs
    // between columns while markers sit at column centres, so erasing it in the background colour
    // leaves them intact.
    const int32_t x = gridLeft() + (int32_t(transport.currentMeasure) - 1) * columnWidth() - se.hOffset;
    if (x < gridLeft()) return;
    // The column edge before the new one is cleared as well, whether or not lineX remembered a
    // line there.
    if (x - columnWidth() >= gridLeft()) {
        setColor(ps, settings.editorBackground);
        moveTo(ps, {x - columnWidth(), top});
        lineTo(ps, {x - columnWidth(), bottom});
    }
    setColor(ps, settings.editorMeasureLine);
    moveTo(ps, {x, top});
    lineTo(ps, {x, bottom});
    se.lineX = x;
}

void drawRuler(Ps& ps) {
    const int32_t y = rulerLine();
    moveTo(ps, {0, y});
    lineTo(ps, {se.cx, y});
    drawTextAt(ps, {0, y + se.d}, "\x19Trk  Measure \x1A");
    // Numbers are centred on their marks and could run into the label column when scrolled, so the
    // marks are clipped to the part right of it.
    setClip(ps, {gridLeft(), 0, se.cx, se.cy});
    auto mark = [&](int n) {
        // 18 character widths are the grid's left edge plus half a column, which is the centre of
        // measure 1. drawRow places its cells by the same sum, so marks and cells line up.
        const int32_t x = 18 * se.w + (n - 1) * columnWidth() - se.hOffset;
        char number[8];
        std::snprintf(number, sizeof number, "%d", n);
        const int32_t half = int32_t(std::string(number).size()) * se.w / 2;
        drawMarker(ps, {x, y}, Marker::Plus);
        drawTextAt(ps, {x - half, y + se.d}, number);
    };
    // Measure 1 has its own mark because the loop below covers only multiples of 4.
    if (18 * se.w - se.hOffset < se.cx) mark(1);
    const int songMeasures = transport.songMeasures;
    // The first multiple of 4 whose mark can reach into the grid.
    int n = std::max(4, ((se.hOffset / columnWidth()) / 4) * 4);
    for (; n <= songMeasures; n += 4) {
        // With w = 8 and hOffset = 160 the loop starts at 8. That mark lies at 96 and even 32 more
        // falls short of the grid's left edge at 136, so it is skipped; 12 is drawn at 160.
        const int32_t x = 18 * se.w + (n - 1) * columnWidth() - se.hOffset;
        if (x >= se.cx) break;
        if (x + 4 * se.w >= gridLeft()) mark(n);
    }
    clearClip(ps);
}

// The colour of a track's notes: one of eight, dark on a light background and light on a dark one,
// never the background itself.
int32_t trackColour(int t) {
    // The index is the track number modulo 8, so tracks 1 and 9 share a colour.
    static const int32_t onLight[8] = {CLR_BLUE, CLR_RED, CLR_DARKGREEN, CLR_DARKPINK,
                                       CLR_DARKCYAN, CLR_BROWN, CLR_DARKBLUE, CLR_DARKRED};
    static const int32_t onDark[8] = {CLR_CYAN, CLR_YELLOW, CLR_GREEN, CLR_PINK,
                                      CLR_PALEGRAY, CLR_WHITE, CLR_CYAN, CLR_YELLOW};
    const uint32_t rgb = colorRgb(settings.editorBackground);
    // The weights add up to 1000, so the brightness runs from 0 to 255000 and 128000 is about its
    // middle. White gives 255000 and takes the dark palette.
    const uint32_t luma = ((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114;
    const int32_t* palette = luma >= 128000 ? onLight : onDark;
    const int32_t c = palette[t % 8];
    // A user may have chosen a palette colour as background. The foreground replaces it, or the
    // notes would vanish.
    return c == settings.editorBackground ? int32_t(settings.editorForeground) : c;
}

// A measure cell centred at `at`: its marker, or for notes the sketch of where they lie.
void drawCell(Ps& ps, uint8_t cell, uint64_t sketch, Point at, int32_t colour) {
    // A sketch fills the cell by itself and returns early, so neither the solid square nor the
    // small circle is drawn with it. A note cell with an empty sketch falls through to the solid
    // square.
    if ((cell & CELL_MARKER_MASK) == CELL_NOTES && sketch != 0) {
        const int32_t half = pitch() / 2;
        setColor(ps, colour);
        drawSketch(ps, {at.x - se.w + 1, at.y - half + 2, at.x + se.w - 1, at.y + half - 1}, sketch);
        // The caller set the foreground once for the row; markers drawn after this cell rely on
        // it.
        setColor(ps, settings.editorForeground);
        return;
    }
    if (cell & CELL_OTHER_EVENT) drawMarker(ps, at, Marker::SmallCircle);
    switch (cell & CELL_MARKER_MASK) {
    case CELL_EMPTY: drawMarker(ps, at, Marker::Square); break;
    case CELL_NOTES: drawMarker(ps, at, Marker::SolidSquare); break;
    case CELL_REST: drawMarker(ps, at, Marker::Diamond); break;
    case CELL_REPEAT: drawMarker(ps, at, Marker::SolidDiamond); break;
    default: break;
    }
}

// One track's row; false when its data have no measure markers (painting stops there).
bool drawRow(Ps& ps, int t) {
    const int32_t top = rowTop(t), baseline = top - se.h, bottom = top - pitch();
    // A row scrolled wholly under the ruler or below the window counts as fine. Missing markers in
    // it are therefore reported only when it comes into view.
    if (bottom >= rulerLine() || top <= 0) return true;
    setClip(ps, {0, 0, se.cx, rulerLine()});
    if (settings.options & OPTION_GRID_LINES) {
        moveTo(ps, {0, bottom});
        lineTo(ps, {se.cx, bottom});
    }
    char number[4];
    std::snprintf(number, sizeof number, "%2d", t + 1);
    drawTextAt(ps, {0, baseline}, number);
    // A proportional font may be wider than its average: the name stays in its column.
    setClip(ps, {0, 0, gridLeft() - se.w / 2, rulerLine()});
    // The name is read for at most 14 characters, so a name that fills them needs no terminating
    // zero.
    drawTextAt(ps, {3 * se.w, baseline}, std::string(song.trackName[t], strnlen(song.trackName[t], 14)));
    setClip(ps, visibleGrid());
    const int32_t y = bottom + pitch() / 2;
    const int32_t firstX = 18 * se.w - se.hOffset;
    bool whole = true;
    // A track without measures gets just the star in the first column, and its summary is not
    // consulted.
    if (cursor[t].measures > 0) {
        const TrackSummary& s = se.summary.track[t];
        const int32_t colour = trackColour(t);
        // One column beyond the right edge, so a cell that is cut by the edge is still drawn; the
        // clip trims it.
        const int32_t reach = se.cx + columnWidth();
        // Starts a little left of the visible part and lets the clip cut the rest. With w = 8 and
        // hOffset = 100 this is (100 - 24) / 16 = 4, whose centre at 108 is still left of the grid
        // at 136. The maximum covers offsets below 3 widths.
        size_t col = size_t(std::max(0, (se.hOffset - 3 * se.w) / columnWidth()));
        for (; col < s.cells.size(); ++col) {
            const int32_t x = firstX + int32_t(col) * columnWidth();
            if (x > reach) break;
            drawCell(ps, s.cells[col], col < s.sketch.size() ? s.sketch[col] : 0, {x, y}, colour);
        }
        // The summary's last cell is where its walk ended and holds no marker of its own, so the
        // star goes there.
        const int32_t endX = firstX + int32_t(s.cells.size() - 1) * columnWidth();
        if (s.missingMarkers) {
            whole = false;
        } else if (s.ended && endX <= reach) {
            drawMarker(ps, {endX, y}, Marker::EightPointStar);
        }
    } else {
        drawMarker(ps, {firstX, y}, Marker::EightPointStar);
    }
    clearClip(ps);
    return whole;
}

void paint(Hwnd hwnd) {
    // Done before beginPaint so that all rows come from one summary. For a running take
    // buildSongSummary renews only the recorded track if nothing else changed.
    if (summaryStale(se.summary)) buildSongSummary(se.summary);
    Ps ps = beginPaint(hwnd);
    fillRect(ps, {0, 0, se.cx, se.cy}, settings.editorBackground);
    setBackColor(ps, settings.editorBackground);
    setColor(ps, settings.editorForeground);
    // The fill has wiped the old line and highlight. If they stayed marked as shown, the next
    // removal would invert clean pixels and leave a block behind.
    se.lineX = -1;
    se.highlightShown = false;
    drawRuler(ps);
    bool stopped = false;
    for (int t = 0; t < TRACK_COUNT && !stopped; ++t) {
        setColor(ps, settings.editorForeground);
        // Rows after the first one with missing markers are not drawn.
        stopped = !drawRow(ps, t);
    }
    if (idle()) drawPositionLine(ps);
    // The highlight comes last because it inverts what is already there, the position line
    // included.
    if (se.blockExists) showHighlight(ps, blockRect(se.firstTrack, se.lastTrack, se.firstMeasure, se.lastMeasure));
    endPaint(ps);
    // The box comes after painting, once for the song as it stands.
    if (stopped && !(se.warned && se.warnedGeneration == se.summary.generation)) {
        // Posted so that the box does not open between beginPaint and endPaint. Several paints may
        // post before the first message is handled; missingMarkersBox tests again.
        post(hwnd, UM_SE_MISSING_MARKERS);
    }
}

void missingMarkersBox(Hwnd hwnd) {
    if (se.summary.faultyTrack < 0 || (se.warned && se.warnedGeneration == se.summary.generation)) return;
    // Recorded before the box opens, so a paint that runs while it is up does not ask for a second
    // one.
    se.warned = true;
    se.warnedGeneration = se.summary.generation;
    messageBox('E', hwnd, MISSING_MARKERS);
}

void resize(Hwnd hwnd, int32_t cx, int32_t cy) {
    Ps ps = getPs(hwnd);
    FontMetrics fm = queryFontMetrics(ps);
    releasePs(ps);
    // Width and height are at least 1 because columnWidth and pitch depend on them, and the column
    // width is a divisor in scrolling and hit testing.
    se.w = std::max<int32_t>(1, fm.averageCharWidth);
    se.h = std::max<int32_t>(1, fm.maxBaselineExtent);
    se.d = std::max<int32_t>(0, fm.maxDescender);
    se.cx = cx;
    se.cy = cy;
    // With a block marked, a new size brings the view back to the top left instead of keeping the
    // offsets.
    if (se.blockExists) {
        se.vOffset = 0;
        se.hOffset = 0;
    }
    updateScrollBars();
}

// Scrolls to the new offsets; everything is drawn again from the summary at once.
void scrollTo(int32_t v, int32_t hz) {
    const int32_t oldV = se.vOffset, oldH = se.hOffset;
    se.vOffset = v;
    se.hOffset = hz;
    // Clamps the wished offsets, so the comparison below sees the real ones: scrolling on at
    // either end repaints nothing.
    updateScrollBars();
    if (se.vOffset != oldV || se.hOffset != oldH) invalidateWindow(se.client);
}

// A page is a whole number of columns and at least one, so cells keep their alignment. With w = 8
// and a window 400 wide it is 264 / 16 = 16 columns, or 256 pixels.
int32_t hPage() { return std::max(columnWidth(), ((se.cx - gridLeft()) / columnWidth()) * columnWidth()); }

void scroll(bool vertical, uint16_t command, int32_t thumb) {
    const int32_t line = vertical ? pitch() : columnWidth();
    const int32_t page = vertical ? 16 * pitch() : hPage();
    int32_t pos = vertical ? se.vOffset : se.hOffset;
    // Positions may run out of range here, since scrollTo clamps them. Codes not listed, such as
    // the end of a scroll, change nothing.
    switch (command) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION: pos = thumb; break;
    default: return;
    }
    if (vertical) {
        scrollTo(pos, se.hOffset);
    } else {
        scrollTo(se.vOffset, pos);
    }
}

// The cell reached: the block grows from the anchor towards it, and its highlight follows.
void extendTo(Ps& ps, int track, int measure) {
    // Only the edge on the cell's side of the anchor moves, separately for measures and tracks.
    // From anchor 4, reaching 7 gives 4 to 7, and coming back to 4 shrinks the block to that
    // single measure.
    if (measure < se.anchorMeasure) {
        se.firstMeasure = measure;
    } else if (measure > se.anchorMeasure) {
        se.lastMeasure = measure;
    } else {
        se.firstMeasure = se.lastMeasure = measure;
    }
    if (track < se.anchorTrack) {
        se.firstTrack = track;
    } else if (track > se.anchorTrack) {
        se.lastTrack = track;
    } else {
        se.firstTrack = se.lastTrack = track;
    }
    se.cellTrack = track;
    se.cellMeasure = measure;
    const Rect r = blockRect(se.firstTrack, se.lastTrack, se.firstMeasure, se.lastMeasure);
    // The old highlight is inverted back before the new one is drawn, or their common part would
    // end up unmarked.
    removeHighlight(ps);
    showHighlight(ps, r);
    se.blockExists = true;
}

void mouseMove(Hwnd hwnd, Point p) {
    // dragState is 0 without a drag, 1 just after the press and 2 once a cell was taken.
    if (se.dragState == 0) return;
    int track = 0, measure = 0;
    if (hitTestGrid(p, track, measure) != HIT_CELL) {
        se.dragState = 0;  // the drag stops following; the block drawn so far stays
        return;
    }
    // State 1 takes the cell in any case, so a click without movement marks one cell. Later moves
    // inside the same cell are skipped, which spares the highlight a needless flicker.
    if (se.dragState == 1 || track != se.cellTrack || measure != se.cellMeasure) {
        Ps ps = getPs(hwnd);
        extendTo(ps, track, measure);
        releasePs(ps);
        se.dragState = 2;
        const Rect r = se.shownHighlight;
        // A drag ends when the block reaches past the visible grid; the mouse does not scroll the
        // view.
        if (r.xLeft < gridLeft() || r.xRight > se.cx || r.yTop > rulerLine() || r.yBottom < 0) se.dragState = 0;
        describeBlock();
    }
    setFocus(hwnd);
}

void buttonDown(Hwnd hwnd, Point p) {
    if (!idle()) return;
    // The block commands are withdrawn until the button comes up and blockDone offers them again;
    // Track edit keeps its present state.
    enableBlockItems(false, menuItemEnabled(se.frame, SE_TRACK_EDIT));
    if (se.highlightShown) {
        Ps ps = getPs(hwnd);
        removeHighlight(ps);
        releasePs(ps);
    }
    se.blockExists = false;
    int track = 0, measure = 0;
    // A press outside the usable cells drops the old block and starts no drag. buttonUp then finds
    // neither and clears the solo tracks too.
    if (hitTestGrid(p, track, measure) != HIT_CELL) {
        setFocus(hwnd);
        describeBlock();
        return;
    }
    se.anchorTrack = se.firstTrack = se.lastTrack = track;
    se.anchorMeasure = se.firstMeasure = se.lastMeasure = measure;
    // No cell is taken yet; the call of mouseMove below takes the pressed one and draws it.
    se.cellTrack = se.cellMeasure = -1;
    se.dragState = 1;
    mouseMove(hwnd, p);
}

// A finished block: its tracks become active and playing, and the block commands are offered.
void blockDone() {
    const uint16_t bits = trackBits(se.firstTrack, se.lastTrack);
    addActiveTracks(bits);
    // Tracks are only added, so those that already play keep playing.
    play.playMask = uint16_t(play.playMask | bits);
    enableBlockItems(true, true);
    describeBlock();
}

void buttonUp() {
    if (!idle()) return;
    // A drag that was stopped at the grid's edge has state 0 but left a block, and that block
    // still has to be finished.
    if (se.dragState != 0 || se.blockExists) {
        se.dragState = 0;
        blockDone();
        return;
    }
    resetBlock();
    setSoloMask(0);
    describeBlock();
}

// Shift with an arrow key marks from the top left visible cell, then moves the block's far corner.
void keyMark(Hwnd hwnd, int dTrack, int dMeasure) {
    if (!idle()) return;
    int track = se.cellTrack, measure = se.cellMeasure;
    // The first press marks one cell and ignores the arrow's direction. After a mouse block the
    // cell last reached is known, so the arrows carry on from there.
    if (!se.blockExists || track < 0) {
        track = -1;
        for (int t = 0; t < TRACK_COUNT; ++t) {
            // Takes the lowest-numbered active track; without any active track no block can begin.
            if ((song.activeTracks >> t) & 1u) {
                track = t;
                break;
            }
        }
        if (track < 0) return;
        measure = std::min<int>(se.hOffset / columnWidth(), cursor[track].measures);
        se.anchorTrack = se.firstTrack = se.lastTrack = track;
        se.anchorMeasure = se.firstMeasure = se.lastMeasure = measure;
    } else {
        track = std::clamp(track + dTrack, 0, TRACK_COUNT - 1);
        // The column just after the last measure is allowed, as in hitTestGrid, so a paste can go
        // to the track's end.
        measure = std::clamp(measure + dMeasure, 0, int(cursor[track].measures));
        // Stepping onto an inactive track leaves the block's track unchanged instead of jumping
        // over it.
        if (!((song.activeTracks >> track) & 1u)) track = se.cellTrack;
    }
    // The first and last cells span the anchor and the moved corner.
    se.firstTrack = std::min(se.anchorTrack, track);
    se.lastTrack = std::max(se.anchorTrack, track);
    se.firstMeasure = std::min(se.anchorMeasure, measure);
    se.lastMeasure = std::max(se.anchorMeasure, measure);
    se.cellTrack = track;
    se.cellMeasure = measure;
    se.blockExists = true;
    const int32_t left = columnLeft(measure);
    if (left < gridLeft() || left + columnWidth() > se.cx) {
        // The sum comes to measure * columnWidth, which puts the reached column at the grid's left
        // edge: measure 30 at 16 pixels gives offset 480, before clamping.
        scrollTo(se.vOffset, se.hOffset + left - gridLeft());
    }
    Ps ps = getPs(hwnd);
    removeHighlight(ps);
    showHighlight(ps, blockRect(se.firstTrack, se.lastTrack, se.firstMeasure, se.lastMeasure));
    releasePs(ps);
    // A key press has no release step, so each one finishes the block at once.
    blockDone();
}

void playBlock() {
    if (se.blockExists) {
        setSoloMask(trackBits(se.firstTrack, se.lastTrack));
        play.startMeasure = uint16_t(se.firstMeasure + 1);
        // The end is the measure after the block, counted from 1. Columns 4 to 7 counted from 0
        // start at measure 5 and end at 9. Without a block, Play runs with the range as it stands.
        transport.endMeasure = uint16_t(se.lastMeasure + 2);
        play.startChanged = true;
    }
    sendMain(BTN_PLAY);
}

void trackEdit(Hwnd hwnd) {
    // Positioning moves the tracks' located places, so it is refused while the program is busy.
    if (isBusy() != 0 || !se.blockExists) return;
    if (se.firstMeasure > 0) {
        // The position counts four units per beat: with 4 beats in a measure, column 3 lies at 48.
        positionSong(4 * int32_t(song.beatsPerMeasure) * se.firstMeasure);
    } else {
        // The first measure starts at the track's start (positioning at 0 would recount the song).
        for (int t = se.firstTrack; t <= se.lastTrack; ++t) located.index[t] = 0;
    }
    for (int t = se.firstTrack; t <= se.lastTrack; ++t) {
        // The end passed on is exclusive, one past the block's last measure.
        if (songEditorHooks.openTrackEditor) songEditorHooks.openTrackEditor(t, se.firstMeasure, se.lastMeasure + 1, hwnd);
    }
}

void refresh(Hwnd hwnd) {
    se.vOffset = se.hOffset = 0;
    resetBlock();
    updateScrollBars();
    invalidateWindow(hwnd);
    setTitle();
    setFocus(hwnd);
    describeBlock();
}

void toggleGridLines(Hwnd hwnd) {
    // fetch_xor returns the options from before the change. Applying the bit again gives the new
    // value for the menu check without a second read, which might see another change.
    const uint8_t options = uint8_t(settings.options.fetch_xor(OPTION_GRID_LINES) ^ OPTION_GRID_LINES);
    setMenuCheck(hwnd, SE_GRID_LINES, (options & OPTION_GRID_LINES) != 0);
    settingsChanged = 1;
    invalidateWindow(hwnd);
}

void close(Hwnd) {
    // The main window is told first when there is one, so that it can do the closing; without it
    // the editor closes itself.
    if (appWindows.main) {
        sendMain(CMD_SONG_EDITOR_CLOSED);
    } else {
        closeSongEditor();
    }
}

// Menu items, keys and commands sent by other code all arrive here. The results of the edits are
// dropped because refusals with a reason show their own box.
void command(Hwnd hwnd, uint16_t id) {
    switch (id) {
    case SE_SAVE: sendMain(CMD_SAVE); break;
    case SE_EXIT: close(hwnd); break;
    case SE_CUT: (void)deleteArrangement(true); break;
    case SE_COPY: (void)copyArrangement(); break;
    case SE_PASTE: (void)pasteArrangement(false); break;
    case SE_PASTE_OVER: (void)pasteArrangement(true); break;
    case SE_DELETE: (void)deleteArrangement(false); break;
    case SE_UNDO: (void)undoArrangement(); break;
    case SE_REDO: (void)redoArrangement(); break;
    case SE_TRACK_EDIT: trackEdit(hwnd); break;
    case SE_PLAY: playBlock(); break;
    case SE_PAUSE: sendMain(BTN_PAUSE); break;
    case SE_REFRESH: refresh(hwnd); break;  // also the engine's PlayEnded
    case SE_SYS_RESET:
        if (idle()) sendMain(BTN_SYS_RESET);
        break;
    case SE_GRID_LINES: toggleGridLines(hwnd); break;
    case SE_METRONOME: sendMain(CMD_METRONOME); break;
    case SE_HELP_FOR_HELP: uiBackend().showHelp(HELP_HELP_FOR_HELP); break;
    default: break;
    }
}

void keys(Hwnd hwnd, uint16_t flags, uint16_t ch, uint16_t vk) {
    if (flags & KC_KEYUP) {
        // The release of a key ends fast forward only if '+' started it, so letting go of other
        // keys sends nothing to the main window.
        if (se.fastForwardKey && appWindows.main) {
            se.fastForwardKey = false;
            send(appWindows.main, WM_CONTROL, mpFromShorts(BTN_FASTFWD, GBN_BUTTONUP));
        }
        return;
    }
    if ((flags & KC_CHAR) && ch == '+') {
        // Auto-repeat of a held '+' is ignored, so the main window sees one button press for each
        // release.
        if (!(flags & KC_PREVDOWN) && appWindows.main) {
            se.fastForwardKey = true;
            send(appWindows.main, WM_CONTROL, mpFromShorts(BTN_FASTFWD, GBN_BUTTONDOWN));
        }
        return;
    }
    if (flags & KC_CTRL) {
        const bool shift = (flags & KC_SHIFT) != 0;
        switch (ch) {
        case 'c': command(hwnd, SE_COPY); return;
        case 'x': command(hwnd, SE_CUT); return;
        case 'v': command(hwnd, shift ? SE_PASTE_OVER : SE_PASTE); return;
        case 'z': command(hwnd, shift ? SE_REDO : SE_UNDO); return;
        case 'y': command(hwnd, SE_REDO); return;
        // Other Ctrl combinations end here and do not reach the scrolling keys.
        default: return;
        }
    }
    if (!(flags & KC_VIRTUALKEY)) return;
    if (vk == VK_DELETE) {
        command(hwnd, SE_DELETE);
        return;
    }
    // Shift with an arrow marks; other shifted keys, such as Page Up, fall through and scroll.
    if (flags & KC_SHIFT) {
        switch (vk) {
        case VK_LEFT: keyMark(hwnd, 0, -1); return;
        case VK_RIGHT: keyMark(hwnd, 0, 1); return;
        case VK_UP: keyMark(hwnd, -1, 0); return;
        case VK_DOWN: keyMark(hwnd, 1, 0); return;
        default: break;
        }
    }
    switch (vk) {
    case VK_PAGEUP: scroll(true, SB_PAGEUP, 0); break;
    case VK_PAGEDOWN: scroll(true, SB_PAGEDOWN, 0); break;
    case VK_UP: scroll(true, SB_LINEUP, 0); break;
    case VK_DOWN: scroll(true, SB_LINEDOWN, 0); break;
    case VK_LEFT: scroll(false, SB_LINEUP, 0); break;
    case VK_RIGHT: scroll(false, SB_LINEDOWN, 0); break;
    default: break;
    }
}

// The client size that shows the ruler, the 16 track rows and 16 measures; within the screen, with
// room left for the title bar, the menu and the scroll bars.
WindowPos bigEnough(WindowPos p) {
    constexpr int32_t FRAME_X = 40, FRAME_Y = 100;
    const WindowPos screen = desktopSize();
    // 17 + 32 + 3 = 52 character widths across: 416 pixels for w = 8. Down, it is the ruler and 16
    // rows with a descender to spare: 344 for a row height of 20 and d = 4.
    const int32_t wantCx = gridLeft() + 16 * columnWidth() + 3 * se.w, wantCy = 17 * pitch() + se.d;
    // Only enlarges. A position already bigger than the wanted size is kept, even when it exceeds
    // the screen limit.
    p.cx = std::max(p.cx, std::min(wantCx, screen.cx - FRAME_X));
    p.cy = std::max(p.cy, std::min(wantCy, screen.cy - FRAME_Y));
    return p;
}

void place(Hwnd hwnd) {
    const WindowPosition& p = settings.editorPos;
    // A stored width of 0 means no place is kept yet. The default is then applied and read back,
    // so the settings hold the place the window really got.
    if (p.cx != 0) {
        setWindowPos(se.frame, bigEnough({p.x, p.y, p.cx, p.cy}));
    } else {
        setWindowPos(se.frame, bigEnough({0, 0, 40 * se.w, 20 * se.h}));
        const WindowPos given = windowPos(se.frame);
        settings.editorPos.x = given.x;
        settings.editorPos.y = given.y;
        settings.editorPos.cx = given.cx;
        settings.editorPos.cy = given.cy;
    }
    setMenuCheck(hwnd, SE_GRID_LINES, (settings.options & OPTION_GRID_LINES) != 0);
    setControlFont(hwnd, "10.System Proportional");
    setTitle();
    // Set last: the moves and sizes made while placing reach moved(), which must not store them as
    // the user's choice.
    se.placed = true;
}

void moved() {
    if (!se.placed || !se.frame) return;
    const WindowPos pos = windowPos(se.frame);
    settings.editorPos.x = pos.x;
    settings.editorPos.y = pos.y;
    settings.editorPos.cx = pos.cx;
    settings.editorPos.cy = pos.cy;
    settingsChanged = 1;
}

// The halves are read as signed, so a point left of or below the window stays negative and fails
// the hit test instead of becoming a large coordinate.
Point pointOf(MParam mp1) { return {int16_t(shortLow(mp1)), int16_t(shortHigh(mp1))}; }

// The arrangement's clipboard: the same number of measures of each copied track, top track first.
struct ArrangementClip {
    // Empty means that nothing was copied yet. Otherwise copyArrangement has padded each entry to
    // the same number of measures.
    std::vector<std::vector<uint8_t>> tracks;
    int measures = 0;
};
ArrangementClip arrangementClip;

// One track's change: bytes [at, at + before.size()) became `after`.
struct TrackChange {
    int t = 0;
    int32_t at = 0;
    std::vector<uint8_t> before, after;
};
using ArrangementStep = std::vector<TrackChange>;
// A step moves between the two lists unchanged; replay reads its before and after in the direction
// it needs.
std::vector<ArrangementStep> undoSteps, redoSteps;
constexpr size_t HISTORY_LEVELS = 100;
// The song generation the history ends at: any other change (a load, an editor's Save, a take) ends it.
uint32_t historyGeneration = 0;

std::vector<uint8_t> trackImage(int t) {
    // The used length is kept within the buffer, so the copy cannot read past it. A track without
    // a buffer gives an empty image.
    const int32_t used = std::clamp<int32_t>(song.usedLength[t], 0, tracks.size[t]);
    return tracks.buffer[t] ? std::vector<uint8_t>(tracks.buffer[t], tracks.buffer[t] + used) : std::vector<uint8_t>{};
}

TrackChange changeBetween(int t, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
    size_t head = 0;
    const size_t n = std::min(from.size(), to.size());
    while (head < n && from[head] == to[head]) ++head;
    // The tail may not overlap the common head. From A B B C to A B C the head is 2 and the tail
    // at most 1, so the change is at 2 with before = B and after empty.
    size_t tail = 0;
    while (tail < n - head && from[from.size() - 1 - tail] == to[to.size() - 1 - tail]) ++tail;
    TrackChange c;
    c.t = t;
    c.at = int32_t(head);
    c.before.assign(from.begin() + std::ptrdiff_t(head), from.end() - std::ptrdiff_t(tail));
    c.after.assign(to.begin() + std::ptrdiff_t(head), to.end() - std::ptrdiff_t(tail));
    return c;
}

void storeImage(int t, const std::vector<uint8_t>& bytes) {
    // The caller must have checked that the buffer exists and the bytes fit; nothing is tested
    // here.
    std::memcpy(tracks.buffer[t], bytes.data(), bytes.size());
    song.usedLength[t] = int32_t(bytes.size());
    // The old read offset could point into the middle of an event of the new bytes.
    cursor[t].index = 0;
    trackChanged(t);
}

// After the tracks changed: measures counted again, the main window's sizes, the grid and no block.
void arrangementDone() {
    // The recount comes first because updateScrollBars below works from the song's measure count.
    positionSong(-1);
    songModified = true;
    if (appWindows.main) post(appWindows.main, UM_REDRAW, REDRAW_CONTENT);
    // The columns have moved, so the old block would name other music. The invalidation below
    // clears its highlight from the screen.
    resetBlock();
    enableBlockItems(false, false);
    describeBlock();
    updateScrollBars();
    invalidateWindow(se.client);
}

uint32_t measureTicks() { return uint32_t(song.timebase) * song.beatsPerMeasure; }

// An arrangement change of the tracks in mask may be made: the transport is idle and no Track Event
// Editor holds one of them.
bool mayChange(uint16_t mask) {
    if (isBusy() != 0) return false;
    // One bit per track with an open Track Event Editor. Its Save could otherwise write back bytes
    // from before the arrangement change.
    const uint16_t open = songEditorHooks.openEditors ? songEditorHooks.openEditors() : 0;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        if (((open & mask) >> t) & 1u) {
            char text[80];
            std::snprintf(text, sizeof text, "Close the Track Event Editor of track %d first", t + 1);
            messageBox('W', se.client, text);
            return false;
        }
    }
    return true;
}

bool refused(int rc, int t) {
    // A range result is no refusal: a track too short for the block is simply left alone, and the
    // other tracks go on.
    if (rc == ARRANGE_OK || rc == ARRANGE_RANGE) return false;
    char text[120];
    // Tested before the result code, because a SysEx track fails the decoding too and would get
    // the less helpful message.
    if (isSysExTrack(t)) {
        std::snprintf(text, sizeof text, "Track %d holds a SysEx dump: it has no measures", t + 1);
    } else if (rc == ARRANGE_REPEAT) {
        std::snprintf(text, sizeof text, "Track %d: the measures hold a repeat (XFER or REST); edit it in the Track "
                      "Event Editor", t + 1);
    } else {
        std::snprintf(text, sizeof text, "Track %d cannot be decoded to its END OF TRACK", t + 1);
    }
    messageBox('E', se.client, text);
    return true;
}

// Puts in the new images of the tracks as one undoable step; false when one does not fit or none changed.
bool commitImages(const std::vector<std::pair<int, std::vector<uint8_t>>>& images) {
    // All images are checked before the first is stored, so a full track leaves every track as it
    // was.
    for (const auto& [t, bytes] : images) {
        if (int64_t(bytes.size()) > tracks.size[t] || !tracks.buffer[t]) {
            char text[40];
            std::snprintf(text, sizeof text, "Track %d is full", t + 1);
            messageBox('E', se.client, text);
            return false;
        }
    }
    const uint32_t generationBefore = songGeneration();
    ArrangementStep step;
    for (const auto& [t, bytes] : images) {
        const std::vector<uint8_t> before = trackImage(t);
        // Unchanged tracks stay out of the step, and a step without changes is not recorded, so an
        // undo always has an effect.
        if (before == bytes) continue;
        step.push_back(changeBetween(t, before, bytes));
        storeImage(t, bytes);
    }
    if (step.empty()) return false;
    // The steps hold byte offsets. After a change made elsewhere those offsets no longer fit, so
    // the old steps go before the new one is added.
    if (historyGeneration != generationBefore) undoSteps.clear();
    undoSteps.push_back(std::move(step));
    if (undoSteps.size() > HISTORY_LEVELS) undoSteps.erase(undoSteps.begin());
    // A new change starts a new line of history; steps undone earlier would no longer fit the
    // tracks.
    redoSteps.clear();
    arrangementDone();
    // Read after the stores and the recount, so the step's own changes do not count as foreign
    // ones at the next undo.
    historyGeneration = songGeneration();
    return true;
}

// Measures [first, last] of the block as far as track t has them.
int lastOf(int last, const MeasureMap& map) { return std::min(last, int(map.start.size()) - 2); }

// Undoes (or redoes) one step: each change turned back the other way.
bool replay(std::vector<ArrangementStep>& from, std::vector<ArrangementStep>& to, bool undo) {
    if (historyGeneration != songGeneration()) {
        // The tracks changed elsewhere since: the steps no longer fit them.
        undoSteps.clear();
        // `from` is one of these two lists, so after the clearing the test below ends the call.
        redoSteps.clear();
    }
    if (from.empty() || isBusy() != 0) return false;
    ArrangementStep step = std::move(from.back());
    from.pop_back();
    uint16_t mask = 0;
    for (const TrackChange& c : step) mask = uint16_t(mask | (1u << c.t));
    if (!mayChange(mask)) {
        // Put back, so the same step can be tried again once the track's editor is closed.
        from.push_back(std::move(step));
        return false;
    }
    for (size_t k = 0; k < step.size(); ++k) {
        // Undo walks the changes backwards and swaps before and after; redo takes them as they
        // were made.
        const TrackChange& c = undo ? step[step.size() - 1 - k] : step[k];
        std::vector<uint8_t> image = trackImage(c.t);
        const std::vector<uint8_t>& was = undo ? c.after : c.before;
        const std::vector<uint8_t>& now = undo ? c.before : c.after;
        // The length is checked before the bytes are cut out, and the result against the buffer,
        // since storeImage tests neither.
        if (size_t(c.at) + was.size() > image.size() ||
            int64_t(image.size() - was.size() + now.size()) > tracks.size[c.t]) {
            messageBox('E', se.client, "The track changed since: nothing was undone");
            from.clear();
            return false;
        }
        image.erase(image.begin() + c.at, image.begin() + c.at + std::ptrdiff_t(was.size()));
        image.insert(image.begin() + c.at, now.begin(), now.end());
        storeImage(c.t, image);
    }
    to.push_back(std::move(step));
    arrangementDone();
    historyGeneration = songGeneration();
    return true;
}

}  // namespace

bool copyArrangement() {
    if (!se.blockExists) return false;
    ArrangementClip clip;
    clip.measures = se.lastMeasure - se.firstMeasure + 1;
    for (int t = se.firstTrack; t <= se.lastTrack; ++t) {
        const std::vector<uint8_t> image = trackImage(t);
        MeasureMap map;
        int rc = mapMeasures(t, image, map);
        std::vector<uint8_t> piece;
        int copied = 0;
        // A track that ends before the block keeps `copied` at 0 and is filled with empty measures
        // throughout.
        if (rc == ARRANGE_OK && se.firstMeasure < int(map.start.size()) - 1) {
            const int last = lastOf(se.lastMeasure, map);
            rc = copyMeasures(t, image, se.firstMeasure, last, piece);
            copied = last - se.firstMeasure + 1;
        }
        if (refused(rc, t)) return false;
        // A track shorter than the block gives empty measures: every track keeps the block's length.
        const std::vector<uint8_t> pad = emptyMeasureBytes(clip.measures - copied, measureTicks());
        piece.insert(piece.end(), pad.begin(), pad.end());
        clip.tracks.push_back(std::move(piece));
    }
    // Replaced only when all tracks were copied, so a refusal keeps the former clipboard.
    arrangementClip = std::move(clip);
    return true;
}

bool deleteArrangement(bool cut) {
    if (!se.blockExists || !mayChange(trackBits(se.firstTrack, se.lastTrack))) return false;
    // Cut copies before it removes anything; when the copy is refused the tracks stay as they are.
    if (cut && !copyArrangement()) return false;
    std::vector<std::pair<int, std::vector<uint8_t>>> images;
    for (int t = se.firstTrack; t <= se.lastTrack; ++t) {
        std::vector<uint8_t> image = trackImage(t);
        MeasureMap map;
        int rc = mapMeasures(t, image, map);
        if (rc == ARRANGE_OK && se.firstMeasure < int(map.start.size()) - 1)
            rc = deleteMeasures(t, image, se.firstMeasure, lastOf(se.lastMeasure, map));
        if (refused(rc, t)) return false;
        // The new images are collected first and stored together, so a refusal on a later track
        // changes nothing and one undo covers the whole block.
        images.emplace_back(t, std::move(image));
    }
    return commitImages(images);
}

bool pasteArrangement(bool over) {
    if (arrangementClip.tracks.empty()) {
        messageBox('W', se.client, "The Clipboard is empty");
        return false;
    }
    if (!se.blockExists) return false;
    const int first = se.firstTrack, at = se.firstMeasure;
    // Copied tracks that would fall below the last row are left out: 4 tracks pasted at track 15
    // fill tracks 15 and 16.
    const int count = std::min<int>(int(arrangementClip.tracks.size()), TRACK_COUNT - first);
    if (!mayChange(trackBits(first, first + count - 1))) return false;
    std::vector<std::pair<int, std::vector<uint8_t>>> images;
    for (int k = 0; k < count; ++k) {
        const int t = first + k;
        std::vector<uint8_t> image = trackImage(t);
        MeasureMap map;
        int rc = mapMeasures(t, image, map);
        const int measures = int(map.start.size()) - 1;
        // Paste over removes as many measures as the clipboard holds, not as many as the block
        // marks. At column 2 with 4 clipboard measures and a track of 5 columns, it removes
        // columns 2 to 4.
        if (rc == ARRANGE_OK && over && at < measures)
            rc = deleteMeasures(t, image, at, std::min(measures, at + arrangementClip.measures) - 1);
        // Maps the image again by itself, so the deletion above does not upset it. A track that
        // ends before `at` is filled with empty measures up to there.
        if (rc == ARRANGE_OK) rc = insertMeasures(t, image, at, arrangementClip.tracks[size_t(k)], measureTicks());
        if (refused(rc, t)) return false;
        images.emplace_back(t, std::move(image));
    }
    return commitImages(images);
}

bool undoArrangement() { return replay(undoSteps, redoSteps, true); }
bool redoArrangement() { return replay(redoSteps, undoSteps, false); }
int arrangementClipMeasures() { return arrangementClip.tracks.empty() ? 0 : arrangementClip.measures; }
// Empties the clipboard as well as both lists, so a paste afterwards finds nothing.
void clearArrangementHistory() {
    undoSteps.clear();
    redoSteps.clear();
    arrangementClip = ArrangementClip{};
}

int32_t rulerLine() { return se.cy - pitch(); }
// Scrolling down raises the rows. With a ruler line at 340 and a row height of 20, track index 3
// starts at 280, or at 300 with a scroll offset of 20.
int32_t rowTop(int track) { return rulerLine() - track * pitch() + se.vOffset; }
int32_t columnLeft(int measure) { return gridLeft() + measure * columnWidth() - se.hOffset; }

// `measure` is set only for HIT_CELL and HIT_BEYOND, so callers must look at the result before
// using it.
int hitTestGrid(Point p, int& track, int& measure) {
    if (p.y < 3 || p.x < gridLeft() || p.y > rulerLine() || p.x >= se.cx) return HIT_OUTSIDE;
    track = -1;
    for (int t = 0; t < TRACK_COUNT; ++t) {
        // A row owns its top edge but not its bottom edge, so a point on a border belongs to
        // exactly one track.
        if (p.y <= rowTop(t) && p.y > rowTop(t) - pitch()) {
            track = t;
            break;
        }
    }
    if (track < 0) return HIT_OUTSIDE;
    if (!((song.activeTracks >> track) & 1u)) return HIT_INACTIVE;
    // With w = 8, x = 200 and hOffset = 32 this is (32 + 200 - 136) / 16 = 6. Rows are tested
    // first, so an inactive track is reported whatever the column.
    measure = (se.hOffset + p.x - gridLeft()) / columnWidth();
    // The column equal to the measure count still counts as a cell: it is the place after the last
    // measure, where a paste appends.
    if (measure > int(cursor[track].measures)) return HIT_BEYOND;
    return HIT_CELL;
}

// Not clipped: the result may reach outside the window, which mouseMove uses to end a drag. The
// right edge is the left edge of the column after the last.
Rect blockRect(int firstTrack, int lastTrack, int firstMeasure, int lastMeasure) {
    return {columnLeft(firstMeasure), rowTop(lastTrack) - pitch(), columnLeft(lastMeasure + 1), rowTop(firstTrack)};
}

MResult EDITWndProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case WM_CREATE:
        se.client = hwnd;
        se.frame = windowParent(hwnd);
        se.vscroll = windowFromId(se.frame, FID_VERTSCROLL);
        se.hscroll = windowFromId(se.frame, FID_HORZSCROLL);
        appWindows.songEditor = hwnd;
        startTimer(hwnd, SONG_WATCH_TIMER, SONG_WATCH_MS);
        // Placing is posted so that it runs after the creation has finished, not from inside it.
        post(hwnd, UM_REFRESH);
        return 0;
    case UM_REFRESH:
        place(hwnd);
        describeBlock();
        return 0;
    case WM_SIZE:
        resize(hwnd, shortLow(mp2), shortHigh(mp2));
        moved();  // a new size is kept with the place
        return 0;
    case WM_MOVE:
        moved();
        return 0;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case UM_SE_MISSING_MARKERS:
        missingMarkersBox(hwnd);
        return 0;
    case WM_TIMER:
        // A load, an editor's Save, a take's end or an erase counted a new song generation.
        if (shortLow(mp1) == SONG_WATCH_TIMER && se.summary.built && se.summary.generation != songGeneration()) {
            // Painting rebuilds the summary and takes over the new generation, so this repeats
            // only until the next paint.
            updateScrollBars();
            invalidateWindow(hwnd);
        }
        // The title follows the song's name (a Save as, a load, New).
        if (shortLow(mp1) == SONG_WATCH_TIMER && se.placed) setTitle();
        return 0;
    case UM_EDITOR_MEASURE: {
        // A take shows what it wrote so far; the line is drawn over the fresh picture.
        if (se.summary.built && summaryStale(se.summary)) paint(hwnd);
        Ps ps = getPs(hwnd);
        drawPositionLine(ps);
        releasePs(ps);
        // While the song runs, the view moves on by a page when the line passes the right edge.
        // The invalidation draws the line again only if the transport is idle by then, else at the
        // next measure.
        if (!idle() && gridLeft() + (int32_t(transport.currentMeasure) - 1) * columnWidth() - se.hOffset > se.cx) {
            scrollTo(se.vOffset, se.hOffset + hPage());
        }
        return 0;
    }
    case WM_COMMAND:
        command(hwnd, shortLow(mp1));
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // A dragged thumb is read from the scroll bar itself when there is one; the position in
        // the message is the fallback.
        Hwnd bar = msg == WM_VSCROLL ? se.vscroll : se.hscroll;
        scroll(msg == WM_VSCROLL, shortHigh(mp2), bar ? scrollPos(bar) : shortLow(mp2));
        return 0;
    }
    case WM_BUTTON1DOWN:
        buttonDown(hwnd, pointOf(mp1));
        return 0;
    case WM_MOUSEMOVE:
        // The transport may have started during a drag, in which case the block stops following
        // the mouse.
        if (idle()) mouseMove(hwnd, pointOf(mp1));
        return 0;
    case WM_BUTTON1UP:
        buttonUp();
        return 0;
    case WM_BUTTON2CLICK:
        trackEdit(hwnd);
        return 0;
    case WM_CHAR:
        keys(hwnd, uint16_t(mp1), shortLow(mp2), shortHigh(mp2));
        return 0;
    case HM_QUERY_KEYS_HELP:
        return HELP_KEYS;
    case WM_HELP:
        uiBackend().showHelp(HELP_KEYS);
        return 0;
    case WM_CLOSE:
        close(hwnd);
        return 0;
    case WM_DESTROY:
        stopTimer(hwnd, SONG_WATCH_TIMER);
        if (appWindows.songEditor == hwnd) appWindows.songEditor = 0;
        {
            // The Missing Measure Markers box is not shown again for the same song when the window reopens.
            const bool warned = se.warned;
            const uint32_t warnedGeneration = se.warnedGeneration;
            // Drops the window handles, the summary and the block together, so openSongEditor
            // cannot mistake the dead window for an open one.
            se = SongEditorState{};
            se.warned = warned;
            se.warnedGeneration = warnedGeneration;
        }
        return 0;
    default:
        return defWindowProc(hwnd, msg, mp1, mp2);
    }
}

Hwnd openSongEditor() {
    // There is only one Song Editor, since its state is shared; a second request brings the open
    // one to the front.
    if (se.client && isWindow(se.client)) {
        bringToTop(se.frame);
        setFocus(se.client);
        return se.client;
    }
    FrameSpec fs;
    fs.flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_VERTSCROLL |
               FCF_HORZSCROLL | FCF_SHELLPOSITION | FCF_ICON | FCF_ACCELTABLE;
    fs.resourceId = RES_SONG_EDITOR;
    fs.title = "Vorlane/2 Song Editor";
    fs.clientProc = EDITWndProc;
    Hwnd client = 0;
    Hwnd frame = createFrame(fs, &client);
    if (!frame || !client) {
        // A frame without its client is of no use and is destroyed, so a failure leaves no
        // half-made window.
        if (frame) destroyWindow(frame);
        messageBox('E', appWindows.main, "Cannot create Song Editor");
        return 0;
    }
    if (appWindows.main) setMenuCheck(appWindows.main, CMD_SONG_EDITOR, true);
    showWindow(frame, true);
    bringToTop(frame);
    return client;
}

void closeSongEditor() {
    if (se.frame && isWindow(se.frame)) destroyWindow(se.frame);
    // The menu check is cleared even when no window was open, so the main menu agrees with the
    // state in either case.
    if (appWindows.main) setMenuCheck(appWindows.main, CMD_SONG_EDITOR, false);
}

}  // namespace vrl

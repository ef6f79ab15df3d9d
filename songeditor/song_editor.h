// The Song Editor: every track's measures as a grid of markers, a block marked with the mouse (or
// Shift and the arrow keys), played alone or opened in Track Event Editors. Window thread only.
#pragma once

#include <cstdint>

#include "songeditor/measure_summary.h"
#include "ui/draw.h"
#include "ui/geometry.h"
#include "ui/window.h"

namespace vrl {

// The editor's own messages.
constexpr uint32_t UM_SE_MISSING_MARKERS = 0x1030;  // show the Missing Measure Markers box (posted by painting)
constexpr uint32_t HM_QUERY_KEYS_HELP = 0x022C;

// Hit test results.
constexpr int HIT_CELL = 0;
constexpr int HIT_OUTSIDE = 1;
constexpr int HIT_INACTIVE = 2;
constexpr int HIT_BEYOND = 3;

// Window state (one Song Editor at a time).
struct SongEditorState {
    Hwnd frame = 0;
    Hwnd client = 0;
    Hwnd vscroll = 0, hscroll = 0;
    int32_t w = 8, h = 16, d = 4;   // character cell: width, height, descender
    int32_t cx = 0, cy = 0;         // client size
    int32_t vOffset = 0, hOffset = 0;
    // The block, 0-based; it exists while its highlight is shown.
    int firstTrack = 0, lastTrack = 0, firstMeasure = 0, lastMeasure = 0;
    int anchorTrack = 0, anchorMeasure = 0;
    int cellTrack = -1, cellMeasure = -1;  // the cell the drag (or the keys) reached last
    int dragState = 0;              // 0 idle, 1 just pressed, 2 dragging with a highlight drawn
    bool blockExists = false;
    Rect shownHighlight;            // the rectangle inverted on the screen now
    bool highlightShown = false;
    int32_t lineX = -1;             // x of the position line drawn last, -1 none
    bool placed = false;
    bool fastForwardKey = false;    // "+" started a fast-forward that a key release ends
    bool warned = false;            // the Missing Measure Markers box was shown for warnedGeneration
    uint32_t warnedGeneration = 0;
    SongSummary summary;
};
extern SongEditorState songEditor;

// What a higher layer registers (the shell: the Track Event Editor's opening).
struct SongEditorHooks {
    void (*openTrackEditor)(int track, int32_t firstMeasure, int32_t lastMeasure, Hwnd owner) = nullptr;
    uint16_t (*openEditors)() = nullptr;  // tracks with an open Track Event Editor
};

// The arrangement: Copy, Cut and Delete of the block's measures, Paste at the block's first cell
// (inserting measures, or over them), each one undoable. False when nothing changed (a box said why).
bool copyArrangement();
bool deleteArrangement(bool cut);
bool pasteArrangement(bool over);
bool undoArrangement();
bool redoArrangement();
// The measures of tracks on the arrangement's clipboard (0 when empty), and the history (tests).
int arrangementClipMeasures();
void clearArrangementHistory();
extern SongEditorHooks songEditorHooks;

// Geometry of the window as it stands (y up from the client's bottom edge).
int32_t rulerLine();             // y of the ruler line, the grid's top
int32_t rowTop(int track);       // top of a track's row band, scrolled
int32_t columnLeft(int measure); // left edge of a measure column, scrolled
// The cell under a point: HIT_CELL with track and measure, or the refusal.
int hitTestGrid(Point p, int& track, int& measure);
// The highlight rectangle of a block, scrolled.
Rect blockRect(int firstTrack, int lastTrack, int firstMeasure, int lastMeasure);

// The client window procedure of the "Song Editor" class.
MResult EDITWndProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);
// Main window command 2050: focuses the open editor or creates it; 0 after "Cannot create Song Editor".
Hwnd openSongEditor();
// Main window command 2100: destroys the editor's frame and clears the menu check mark.
void closeSongEditor();

}  // namespace vrl

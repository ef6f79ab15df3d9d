// Help pages of the main window, its keys and the two utility windows, keyed by panel id.
#include "resources/resources.h"

namespace vrl {

namespace {

// Holds a page under two keys: the panel id, and a short name that serves as link target. The href
// values in the pages are such names, and helpPanelByName() turns a name into the id that
// helpPage() takes. Neither pointer may be null, because one is compared with a std::string and
// the other is converted to one.
struct HelpEntry {
    uint16_t panel;
    const char* name;
    const char* html;
};

// A link works when its href equals the name of an entry, so renaming one means searching the
// pages for it: "keys" is linked from the main, help and index pages. The key lists repeat
// bindings from the accelerator tables in menus.cpp and have to follow changes there.
const HelpEntry pages[] = {
    {HELP_MAIN, "main", R"(<h2>Main Display</h2>
<p>The main window shows the button bar on its left and the track table on the rest. Each of the 16
rows shows a track: its number, the size of its buffer, the bytes it holds (Content), the MIDI channel
it is played on (Ch, 0 = as recorded), its play position (Index) and its name. A track that holds a
System Exclusive dump shows <b>SX</b> in its Ch cell: Play passes it by, and the SysEx dialog's Send
sends it.</p>
<p>Below the table the <b>Beat</b>, <b>Tempo</b> and <b>Measure</b> boxes follow the song while it plays;
the lamp beside the Beat box blinks on every beat.</p>
<h3>Mouse</h3>
<ul>
<li>Double-click a track's <b>Ch</b> cell to assign its channel, its <b>Track Name</b> cell to name it and
its <b>Size</b> cell to set its buffer size.</li>
<li>Double-click a track's <b>Content</b> cell to open it in the Track Event Editor.</li>
<li>Double-click a track's <b>Index</b> cell (while stopped) to erase the track.</li>
<li>Click the right mouse button to pause or continue.</li>
</ul>
<p>See <a href="keys">Keys help</a> for the keyboard.</p>)"},
    {HELP_KEYS, "keys", R"(<h2>Keys</h2>
<table>
<tr><td>p</td><td>Play</td></tr>
<tr><td>Space</td><td>Pause / continue</td></tr>
<tr><td>r</td><td>Record</td></tr>
<tr><td>o</td><td>Overdub</td></tr>
<tr><td>Esc</td><td>Notes Off</td></tr>
<tr><td>F5</td><td>Sys Reset</td></tr>
<tr><td>F2</td><td>MIDI thru on or off (with the preferences open)</td></tr>
<tr><td>F3</td><td>Exit</td></tr>
<tr><td>F4</td><td>Song Editor</td></tr>
<tr><td>F6</td><td>Metronome</td></tr>
<tr><td>F7</td><td>Control panel</td></tr>
<tr><td>F8</td><td>User preferences</td></tr>
<tr><td>F9</td><td>Open or save a song</td></tr>
<tr><td>s</td><td>Save the song</td></tr>
<tr><td>b</td><td>Bulk dump / restore</td></tr>
<tr><td>g</td><td>Send a program change</td></tr>
<tr><td>t</td><td>Data trace</td></tr>
<tr><td>j</td><td>Jumbo measure display</td></tr>
<tr><td>;</td><td>Index display on or off</td></tr>
<tr><td>1 to 8</td><td>Open the Track Event Editor of tracks 1 to 8</td></tr>
</table>
<h3>Song Editor</h3>
<table>
<tr><td>p</td><td>Play the marked block, or the song when none is marked</td></tr>
<tr><td>Space</td><td>Pause / continue</td></tr>
<tr><td>Shift and an arrow key</td><td>Mark a block from the top left cell, then move its far corner</td></tr>
<tr><td>Mouse button 2</td><td>Track Edit: open the marked tracks in Track Event Editors (also in the Edit menu)</td></tr>
<tr><td>Ctrl+C</td><td>Copy the marked measures of the marked tracks</td></tr>
<tr><td>Ctrl+X, Del</td><td>Cut or delete the marked measures; the later measures move up</td></tr>
<tr><td>Ctrl+V</td><td>Paste at the clicked measure, inserting the copied measures (from the clicked track down)</td></tr>
<tr><td>Ctrl+Shift+V</td><td>Paste over the measures at the clicked measure</td></tr>
<tr><td>Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y</td><td>Undo; redo</td></tr>
<tr><td>Arrow keys, Page Up, Page Down</td><td>Scroll</td></tr>
<tr><td>+ (held)</td><td>Fast forward</td></tr>
<tr><td>F3</td><td>Close the Song Editor</td></tr>
<tr><td>F4</td><td>Refresh: back to measure 1, no block</td></tr>
<tr><td>F5</td><td>Sys Reset (while stopped)</td></tr>
<tr><td>F6</td><td>Metronome</td></tr>
</table>)"},
    {HELP_HELP_FOR_HELP, "help", R"(<h2>Using help</h2>
<p>Press F1 in any window for help on it. Links lead to related pages; the Help menu of the main window
opens the <a href="main">general help</a>, the <a href="keys">keys</a> and the <a href="index">index</a>.</p>)"},
    {HELP_INDEX, "index", R"(<h2>Help index</h2>
<ul>
<li><a href="main">Main display</a></li>
<li><a href="keys">Keys</a></li>
<li><a href="jumbo">Jumbo measure display</a></li>
<li><a href="product">Product information</a></li>
</ul>)"},
    {HELP_PRODUCT_INFO, "product", R"(<h2>Product information</h2>
<p>Vorlane/2, a MIDI sequencer: 16 tracks, recording, playback and editing.</p>)"},
    {HELP_JUMBO, "jumbo", R"(<h2>Jumbo measure display</h2>
<p>Shows the current measure and the song's length in measures in large digits, readable from across
the room. Show or hide it with the j key or Utilities, Jumbo measure display.</p>)"},
};

}  // namespace

// Returns a copy that the caller owns. An unknown id gives an empty string, so the result can be
// used without a null test, but emptiness is the one sign that no page was found.
std::string helpPage(uint16_t panel) {
    for (const HelpEntry& p : pages) {
        if (p.panel == panel) return p.html;
    }
    return {};
}

// The reverse step for links: "jumbo" gives HELP_JUMBO, which helpPage() then turns into the text.
uint16_t helpPanelByName(const std::string& name) {
    for (const HelpEntry& p : pages) {
        // Compares the characters, not the pointers, since name is a std::string. The match is
        // exact and case-sensitive, so "Keys" or "#keys" finds nothing.
        if (name == p.name) return p.panel;
    }
    // Zero means that the name is unknown, so no entry may use 0 as its panel id.
    return 0;
}

}  // namespace vrl

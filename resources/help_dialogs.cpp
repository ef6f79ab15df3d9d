// Help pages of the control panel, file manager, utility dialogs and preferences, keyed by panel id.
#include "resources/dialog_templates.h"

namespace vrl {

namespace {

struct DialogHelp {
    uint16_t panel;
    const char* html;
};

const DialogHelp pages[] = {
    {1100, R"(<h2>File Manager</h2>
<p>The <b>Files</b> list shows the song files of the current folder: native songs (<tt>.VR</tt>) and
Standard MIDI Files (<tt>.MID</tt>). The <b>Directories</b> list shows its subfolders, <tt>..</tt> for
the folder above, <tt>[/]</tt> for the root folder and <tt>[~]</tt> for your home folder; double-click
one to go there.</p>
<ul>
<li><b>Load</b> (or double-click a file) replaces the song in memory; you are asked first when it has
unsaved changes.</li>
<li><b>Save</b> writes the song under the name in <b>File Name</b>, with the extension of its format:
<tt>.VR</tt>, or <tt>.MID</tt> when <b>Save as MIDI format 1</b> is checked.</li>
<li><b>Delete</b> removes the named file after asking.</li>
</ul>
<p><b>Display track text during load</b> shows the texts of a MIDI file while it loads.</p>)"},
    {1200, R"(<h2>Main Control Panel</h2>
<p><b>Tempo</b>, <b>Transpose</b> and <b>Velocity Adj.</b> change the song as it plays. <b>Meter</b> sets the
beats per measure, <b>Quantize</b> the grid that recorded and played notes are moved to, <b>TimeBase</b>
the ticks per beat (48 to 480).</p>
<p><b>Filter</b>: play all events, none of the filtered ones, or everything but program changes.</p>
<p><b>Solo</b> plays only the checked tracks, <b>Actv</b> chooses the tracks that play, <b>Enbl</b> the
tracks that transpose, velocity and quantize apply to. Each row's <b>All</b> button switches all 16.</p>
<p><b>Play range</b>: the measure play starts at and how many measures it plays (9999: to the end);
<b>Reset</b> returns to the whole song. <b>Loop selected sequence</b> starts the range again at its end.</p>
<p><b>External Control</b> has three states: off, Song Position Pointer sent at a positioned start, and
play started and clocked by an external device.</p>
<p>The buttons repeat Play, Pause, Re-take, Notes Off and Sys Reset of the main window.</p>)"},
    {1400, R"(<h2>Preferences</h2>
<p><b>Lead-in measures</b> (0 to 8) is the count-off before recording; it is taken by <b>Done</b>.</p>
<p><b>Disable Measure Timing</b> plays tracks whose measures do not add up without stopping.
<b>MIDI-Thru</b> echoes what you play to the MIDI output (F2 in the main window).</p>
<p>The metronome clicks on the computer's speaker or as a MIDI note with the given note, channel and
duration. <b>Fonts</b> chooses the font of the main display, <b>Colors</b> its colours and those of the
Song Editor.</p>)"},
    {1600, R"(<h2>Send MIDI Program Change</h2>
<p>Sends a program (voice) change, 1 to 128, on a MIDI channel, 1 to 16. The dialog stays open for more;
turn MIDI-Thru off first.</p>)"},
    {1800, R"(<h2>Assign Channel to Track</h2>
<p>The track's channel messages are sent on this channel (1 to 16); 0 plays them on the channels they
were recorded on.</p>)"},
    {1900, R"(<h2>Set Name for Track</h2><p>A name of up to 16 characters, saved with the song.</p>)"},
    {2000, R"(<h2>Data Trace</h2>
<p>Lists what the program sends to and receives from the MIDI interface while the dialog is open:
<b>Commands</b>, <b>Outgoing data</b> (every byte and every buffer sent), <b>Incoming data</b> (every
byte; in its third state every read instead) and <b>Clock Pulses</b>. When the list is full it says so;
<b>Clear</b> empties it.</p>)"},
    {2100, R"(<h2>Insert Track Data</h2>
<p>Inserts an event after the selected line of the Track Event Editor. <b>Track Events</b>: a
<b>Program Chg</b> on a channel, a <b>Meta Text</b> (cue point or plain text), or a <b>Generic Event</b>
built byte by byte (timing, status, data, running status, or an MPU mark: 248 no-op or, with timing
240, a NULL TIME; 249 end of measure). <b>Track Orders</b>: <b>Transfer</b> jumps back to the typed
index (as the list shows it) the given number of times; <b>Rest</b> inserts empty measures;
<b>Initiate</b> starts the checked tracks at the typed index (empty: 0); <b>Command</b> sends an MPU
command or adjusts the song's transpose or velocity when played. The editor's block must not be
playing.</p>)"},
    {3300, R"(<h2>Set Track Size</h2>
<p>The size of the track's buffer in bytes, 1000 to 999999. It takes effect at the next start.</p>)"},
    {3400, R"(<h2>Color Options</h2>
<p>Choose what to colour, then the colour from the list; it shows at once. <b>Keep</b> saves the colours
with the settings, <b>Done</b> keeps them until the program ends.</p>)"},
};

}  // namespace

const char* dialogHelpPage(uint16_t panel) {
    for (const DialogHelp& p : pages) {
        if (p.panel == panel) return p.html;
    }
    return nullptr;
}

}  // namespace vrl

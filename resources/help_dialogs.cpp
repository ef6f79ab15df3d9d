// Help pages of the control panel, file manager, utility dialogs and preferences, keyed by panel id.
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace vrl {

namespace {

// Pairs a dialog id with its page. The ids are the same DLG_ constants that the dialog templates
// use, so one value finds both the window and its help. The html pointers refer to string
// literals, which exist for the whole run: nothing here is allocated or freed, and copying an
// entry copies just the pointer. An entry with a null page would look to callers of
// dialogHelpPage() like a dialog without help.
struct DialogHelp {
    uint16_t panel;
    const char* html;
};

// The pages are raw string literals, so quotes and line breaks go into the text as typed, and a
// page ends at the first closing parenthesis followed directly by a double quote; that pair must
// not occur inside the text. The bold words repeat labels from the dialog templates, such as
// Capture, Recv or Keep, and the text also quotes limits, such as 0 to 8 lead-in measures or 1000
// to 999999 bytes. Nothing ties these to the code, so a renamed control or a changed limit needs
// an edit here too.
const DialogHelp pages[] = {
    {DLG_FILE_MANAGER, R"(<h2>File Manager</h2>
<p>The <b>Files</b> list shows the song files of the current folder: native songs (<tt>.VR</tt>) and
Standard MIDI Files (<tt>.MID</tt>). The <b>Directories</b> list shows its subfolders, <tt>..</tt> for
the folder above, <tt>[/]</tt> for the root folder and <tt>[~]</tt> for your home folder; double-click
one to go there.</p>
<ul>
<li><b>Load</b> (or double-click a file) replaces the song in memory; you are asked first when it has
unsaved changes.</li>
<li><b>Save</b> writes the song under the name in <b>File Name</b>. A name ending in <tt>.VR</tt> is
saved as a native song file, one ending in <tt>.MID</tt> or <tt>.MIDI</tt> as a MIDI file. A name
without such an extension gets <tt>.VR</tt>, or <tt>.MID</tt> when <b>Save as MIDI format 1</b> is
checked; the box then shows the format the song was saved in.</li>
<li><b>Delete</b> removes the named file after asking.</li>
</ul>
<p><b>Display track text during load</b> shows the texts of a MIDI file while it loads.</p>)"},
    {DLG_CONTROL_PANEL, R"(<h2>Main Control Panel</h2>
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
    {DLG_PREFERENCES, R"(<h2>Preferences</h2>
<p><b>Lead-in measures</b> (0 to 8) is the count-off before recording; it is taken by <b>Done</b>.</p>
<p><b>Disable Measure Timing</b> plays tracks whose measures do not add up without stopping.
<b>MIDI-Thru</b> echoes what you play to the MIDI output (F2 in the main window).</p>
<p>The metronome clicks on the computer's speaker or as a MIDI note with the given note, channel and
duration. <b>Fonts</b> chooses the font of the main display, <b>Colors</b> its colours and those of the
Song Editor.</p>)"},
    {DLG_PROGRAM_CHANGE, R"(<h2>Send MIDI Program Change</h2>
<p>Sends a program (voice) change, 1 to 128, on a MIDI channel, 1 to 16. The dialog stays open for more;
turn MIDI-Thru off first.</p>)"},
    {DLG_TRACK_CHANNEL, R"(<h2>Assign Channel to Track</h2>
<p>The track's channel messages are sent on this channel (1 to 16); 0 plays them on the channels they
were recorded on.</p>)"},
    {DLG_TRACK_NAME, R"(<h2>Set Name for Track</h2><p>A name of up to 16 characters, saved with the song.</p>)"},
    {DLG_TRACE, R"(<h2>Data Trace</h2>
<p>Lists what the program sends to and receives from the MIDI interface while the dialog is open:
<b>Commands</b>, <b>Outgoing data</b> (every byte and every buffer sent), <b>Incoming data</b> (every
byte; in its third state every read instead) and <b>Clock Pulses</b>. When the list is full it says so;
<b>Clear</b> empties it.</p>)"},
    {DLG_INSERT_CHOOSER, R"(<h2>Insert Track Data</h2>
<p>Inserts an event after the selected line of the Track Event Editor. <b>Track Events</b>: a
<b>Program Chg</b> on a channel, a <b>Meta Text</b> (cue point or plain text), or a <b>Generic Event</b>
built byte by byte (timing, status, data, running status, or an MPU mark: 248 no-op or, with timing
240, a NULL TIME; 249 end of measure). <b>Track Orders</b>: <b>Transfer</b> jumps back to the typed
index (as the list shows it) the given number of times; <b>Rest</b> inserts empty measures;
<b>Initiate</b> starts the checked tracks at the typed index (empty: 0); <b>Command</b> sends an MPU
command or adjusts the song's transpose or velocity when played. The editor's block must not be
playing.</p>)"},
    {DLG_TRACK_EDITOR, R"(<h2>Track Event Editor</h2>
<p>The list shows every event of the track (or of the measures marked in the Song Editor) as a line:
its index in the track, <b>T:</b> its delay in ticks, and what it is. A header line such as
<tt>* NOTE ON - Ch1 *</tt> stands before an event that carries its own status; thin rules separate
measures and status changes.</p>
<p>Select a line to edit its fields with the <b>Timing</b> and data spin buttons; with <b>Send Event</b>
checked the event is played (and a note ended again after a moment with <b>Auto NoteOff</b>).
Select several lines, or press <b>Start Block</b> and select the block's other end, to mark a block.
<b>Mark to End</b> extends the block to the end of the list.</p>
<ul>
<li><b>Delete</b>, <b>Cut</b> and <b>Copy</b> work on the block; <b>Paste</b> inserts the clipboard after
the selected line (select the first line to paste before the first event).</li>
<li><b>Modify</b> applies the song's transpose, velocity adjustment and quantize to the block.</li>
<li><b>Clear track</b> empties the list; <b>Save</b> writes the list back into the song, <b>Done</b>
closes the editor (asking first when there are unsaved changes).</li>
<li><b>Show Clipbrd</b> shows the clipboard, which all editors share.</li>
</ul>
<p><b>Play Sequence</b>: the triangle plays the block through the MIDI output in time, the bars stop it
(all notes are then switched off). With <b>Step-play (+)</b> each event waits for the <b>+</b> key or a
double click of the right mouse button; <b>Move banner</b> moves the selection along with the event
played. Only one block plays at a time; while it plays, its editor takes no edits.</p>)"},
    {DLG_CLIPBOARD, R"(<h2>Clipboard</h2>
<p>The events last copied or cut in a Track Event Editor. Paste them into any editor; the clipboard
keeps them while the program runs. <b>Hide Clipboard</b> hides this window.</p>)"},
    {DLG_TRACK_SIZE, R"(<h2>Set Track Size</h2>
<p>The size of the track's buffer in bytes, 1000 to 999999. It takes effect at the next start.</p>)"},
    {DLG_COLOURS, R"(<h2>Color Options</h2>
<p>Choose what to colour, then the colour from the list; it shows at once. <b>Keep</b> saves the colours
with the settings, <b>Done</b> keeps them until the program ends.</p>)"},
    {DLG_SYSEX, R"(<h2>SysEx Bulk Dump/Restore</h2>
<p>Keeps the System Exclusive dumps of an instrument (its patches, for instance) in a track, and sends
them back to restore it.</p>
<ul>
<li><b>Recv</b> empties the track named in <b>Track</b> and stores every dump message that arrives; choose
a <b>Dump Request</b> first to ask a known device for its dump. The reception ends half a second after
the last message, or with <b>Cancel</b>; only complete messages are kept.</li>
<li><b>Send</b> sends the messages of the track one after the other, 5 ms apart.</li>
</ul>)"},
    {DLG_RECORD_SETUP, R"(<h2>Record Setup</h2>
<p><b>Measures</b> (1 to 9999) is the length of the take, <b>Repeats</b> (0 to 254) how often playback
repeats it. Choose the track to record into, and the MIDI channels whose events are recorded: a checked
channel is recorded, the others are left out. <b>All</b> checks every channel, or, pressed again, none.
<b>Done</b> goes on to the standby window; there <b>Start Recording</b> starts the take (after the count-off
when the metronome is on) and <b>Stop Recording</b> ends it.</p>)"},
    {DLG_REMOTE, R"(<h2>Remote Control Setup</h2>
<p>Three MIDI events from your keyboard can drive the transport: <b>Play</b>, <b>Re-take</b> and
<b>Pause/Start/Stop</b> (in standby it starts the take, while recording it stops it). Choose the function,
press <b>Capture</b> and play the event; a note matches on any channel. The events used for remote
control are never recorded. <b>Disable Remote Control</b> turns it off.</p>)"},
};

}  // namespace

// Finds the page by a linear search over the table, which is short enough to need no index. The
// returned pointer refers to a literal, so it stays valid and must not be freed. Unlike helpPage()
// in help_pages.cpp, which returns an empty string for an unknown id, this function returns
// nullptr, so a caller has to test the result before it builds a std::string from it.
const char* dialogHelpPage(uint16_t panel) {
    // The loop takes its bound from the array type, so a new entry is found without a count to
    // update. The order of the entries matters for speed alone as long as the ids differ:
    // DLG_PREFERENCES is third and is found after two failed comparisons.
    for (const DialogHelp& p : pages) {
        // The first match wins. If an id were entered twice, the later page could not be reached,
        // so replace an existing entry instead of adding another for the same dialog.
        if (p.panel == panel) return p.html;
    }
    // Reached for an id without an entry. DLG_STANDBY and DLG_PORTS are such ids: their templates
    // have no Help button, and the standby window is explained on the record setup page instead.
    // Giving either dialog a page takes just a new row in the table.
    return nullptr;
}

}  // namespace vrl

/*
 * Renders one EventRecord as the text of its list line and tells the list builders what kind of
 * line it is. formatEventLine moves the measure counters of the shared render state on, chooses
 * the kind from the record's flags and writes lineText, plus headerText for channel events.
 * eventLineKind runs the same code with the writing switched off, so both give the same result and
 * the same counters. The counters carry over from one record to the next, so a caller sets them
 * first and then passes the records in track order.
 */
#include "eventeditor/event_line.h"

#include <cstdio>

#include "ui/app_windows.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace vrl {

// The next call overwrites these texts, so a caller that keeps a line copies it first.
RenderState render;

namespace {

bool writeText = true;  // false: a pass that only classifies the lines and counts the measures

// The arguments are evaluated even while writeText is false; that is why noteText makes its own
// check before it formats a name.
template <typename... Args>
void line(const char* format, Args... args) {
    // A text that is too long is cut at 95 characters and still ends in a null.
    if (writeText) std::snprintf(render.lineText, sizeof render.lineText, format, args...);
}

template <typename... Args>
void header(const char* format, Args... args) {
    if (writeText) std::snprintf(render.headerText, sizeof render.headerText, format, args...);
}

// The note's name, only where a text is written.
const char* noteText(uint8_t note) { return writeText ? noteName(note, true) : ""; }

unsigned u(uint32_t v) { return static_cast<unsigned>(v); }

// A track command in the meta form; false for a command byte of no known kind.
bool formatCommand(const EventRecord& r, uint32_t index) {
    const unsigned delay = u(static_cast<uint32_t>(r.delay));
    switch (r.status) {
        case CMD_XFER:
            // argument is a distance back from the byte 7 past the event's index: at index 100 an
            // argument of 57 shows "XFER to 50".
            line("%-4u T:%-3u * XFER to %u; %u repeat(s) *", u(index), delay, u(index + 7 - r.argument), u(r.data1));
            return true;
        case CMD_REST:
            line("%-4u T:%-3u * REST - %u Bar(s) *", u(index), delay, u(r.data1 + 1u));
            // data1 holds the bars less one. A value of 3 shows 4 Bar(s) and moves the measure
            // number on by 3; the next END MEASURE line adds the last one.
            render.measureNumber = static_cast<int16_t>(render.measureNumber + r.data1);
            return true;
        case CMD_TRK_INIT:
            line("%-4u T:%-3u * TRK INIT - Trk Map:$%4.4X  Start:%u *", u(index), delay, u(r.data2 * 256u + r.data1),
                 u(r.argument));
            return true;
        // The channel field selects the meaning here. Both adjustments read data2 as a signed
        // byte, so 0xFE shows as -2.
        case CMD_ADJUST:
            if (r.channel == 0x40)
                line("%-4u T:%-3u * ADJ. TRANSPOSE: %+d *", u(index), delay, static_cast<int>(static_cast<int8_t>(r.data2)));
            else if (r.channel == 0x20)
                line("%-4u T:%-3u * ADJ. VELOCITY: %+d *", u(index), delay, static_cast<int>(static_cast<int8_t>(r.data2)));
            else
                line("%-4u T:%-3u * MPU CMD:$%X  Data:%u *", u(index), delay, u(r.data1), u(r.data2));
            return true;
        default:
            return false;
    }
}

}  // namespace

// The result points into render.noteText and holds only until the next call.
const char* noteName(uint8_t note, bool withNumber) {
    static const char* const names[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // Note 60 gives 60 / 12 - 2 = 3, and note 0 gives octave -2.
    const int octave = note / 12 - 2;
    if (withNumber)
        std::snprintf(render.noteText, sizeof render.noteText, "%s%d/%u", names[note % 12], octave, u(note));
    else
        std::snprintf(render.noteText, sizeof render.noteText, "%s%d", names[note % 12], octave);
    return render.noteText;
}

// The names are string literals, so the pointer stays valid. Numbers without a name of their own
// share the default text.
const char* controllerName(uint8_t number) {
    switch (number) {
        case 1: return "Mod Wheel";
        case 2: return "Breath Cont";
        case 4: return "Foot Cont";
        case 5: return "Porta time";
        case 6: return "Data Entry";
        case 7: return "Main Vol";
        case 10: return "PanPot";
        case 64: return "Sustain";
        case 65: return "Portamento";
        case 66: return "Sostenuto";
        case 67: return "Soft Pedal";
        case 96: return "+Data";
        case 97: return "-Data";
        case 123: return "All Notes Off";
        case 124: return "OMNI Off";
        case 125: return "OMNI On";
        default: return "Gen'l control";
    }
}

// The flag has to be true again on return, or later calls of formatEventLine would leave old texts
// in place. An unknown event still opens its message box unless owner is HWND_QUIET.
int eventLineKind(const EventRecord& r, uint32_t index, Hwnd owner) {
    writeText = false;
    const int code = formatEventLine(r, index, owner);
    writeText = true;
    return code;
}

int formatEventLine(const EventRecord& r, uint32_t index, Hwnd owner) {
    // Leaves before the delay is added. A header record is a copy of the event that follows it, so
    // its delay would otherwise count twice.
    if (r.flags & (SEPARATOR_LINE | HEADER_LINE)) return LINE_NONE;
    // Added before the line is formatted, so END MEASURE includes its own delay: 360 ticks so far
    // and a delay of 120 show 480. The sum is cut to 16 bits.
    render.measureTicks = static_cast<int16_t>(render.measureTicks + r.delay);
    const unsigned delay = u(static_cast<uint32_t>(r.delay));
    // NULL TIME: the scanner gives only this mark a delay of 240; an event the editor moved by
    // exactly 240 ticks (Modify's quantize) shows as itself.
    if (r.delay == 240 && (r.flags & EV_MARK)) {
        line("%-4u T:240 * NULL TIME *", u(index));
        return LINE_PLAIN;
    }
    const bool meta = r.flags & EV_META;
    const bool command = r.flags & EV_TRACK_COMMAND;
    // A track command in the meta form has both flags set, so it is tried before the plain meta
    // event and the old-style order below.
    if (meta && command && formatCommand(r, index)) return LINE_PLAIN;
    if (meta) {
        // Also a meta-form command of an unknown command byte: it shows as the meta event it is.
        line("%-4u T:%-3u * META EVENT X'%02X' Length:%d *", u(index), delay, u(r.kind), static_cast<int>(r.dataLength));
        return LINE_PLAIN;
    }
    if (command) {
        line("%-4u T:%-3u * OLD-STYLE TRK ORDER *", u(index), delay);
        return LINE_PLAIN;
    }
    // A mark is told apart by data1, not by its status.
    if (r.flags & EV_MARK) {
        switch (r.data1) {
            case 0xF8:
                line("%-4u T:%-3u * NO-OP *", u(index), delay);
                return LINE_PLAIN;
            case 0xF9:
                line("%-4u T:%-3u * END MEASURE %d (%d) *", u(index), delay, static_cast<int>(render.measureNumber),
                     static_cast<int>(render.measureTicks));
                // Moved on only after the line is written, so the line shows the number of the
                // measure it closes and the next record starts a new one at 0 ticks.
                render.measureNumber = static_cast<int16_t>(render.measureNumber + 1);
                render.measureTicks = 0;
                return LINE_END_MEASURE;
            case 0xFC:
                line("%-4u T:%-3u * END OF TRACK *", u(index), delay);
                return LINE_END_OF_TRACK;
            default:
                // A bare mark of another byte carries no channel status of its own.
                if (owner == HWND_QUIET) return LINE_UNKNOWN;
                messageBoxf('E', owner != 0 ? owner : appWindows.main.load(), "Unknown event type at Index %d",
                            static_cast<int>(index));
                return LINE_UNKNOWN;
        }
    }
    // The header text is written for a running-status event too; only the result says whether the
    // list gives it a line.
    const bool withHeader = !(r.flags & EV_RUNNING_STATUS);
    // Channels are stored from 0 and shown from 1.
    const int ch = r.channel + 1;
    switch (r.status & 0xF0) {
        case 0x80:
        case 0x90:
            // kind decides between ON and OFF, not the status: a 0x90 event whose kind is
            // something else reads NOTE OFF.
            header("* NOTE %s - Ch%d *", r.kind == 0x90 ? "ON" : "OFF", ch);
            line("%-4u T:%-3u %-6s V%u", u(index), delay, noteText(r.data1), u(r.data2));
            break;
        case 0xA0:
            header("* POLY AFTER-TOUCH - Ch%d *", ch);
            line("%-4u T:%-3u Note:%-3u PV:%-3u", u(index), delay, u(r.data1), u(r.data2));
            break;
        case 0xB0:
            header("* CONTROLLER CHANGE - Ch%d *", ch);
            line("%-4u T:%-3u %s: %-3u", u(index), delay, controllerName(r.data1), u(r.data2));
            break;
        case 0xC0:
            header("* PROGRAM CHANGE - Ch%d *", ch);
            line("%-4u T:%-3u Pgm:%-2u", u(index), delay, u(r.data1));
            break;
        case 0xD0:
            header("* CHANNEL AFTER-TOUCH - Ch%d *", ch);
            line("%-4u T:%-3u PV:%-3u", u(index), delay, u(r.data1));
            break;
        case 0xE0:
            header("* PITCH BEND - Ch%d *", ch);
            line("%-4u T:%-3u LSB:%-3u MSB:%-3u", u(index), delay, u(r.data1), u(r.data2));
            break;
        default:
            if (owner == HWND_QUIET) return LINE_UNKNOWN;
            messageBoxf('E', owner != 0 ? owner : appWindows.main.load(), "Unknown event type at Index %d",
                        static_cast<int>(index));
            return LINE_UNKNOWN;
    }
    return withHeader ? LINE_WITH_HEADER : LINE_PLAIN;
}

}  // namespace vrl

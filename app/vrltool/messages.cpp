// vrltool's messages: the program's box texts in the command line's words, one line each.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/vrltool/commands.h"
#include "ui/msgbox.h"

namespace vrl {

namespace {

// A program text and its command-line wording. In `program`: %f the file name as the program
// shows it, %s any text, %e an error number, %n a decimal number, %x a hexadecimal one. In `tool`: %f the
// whole name, %1 to %4 the values (texts and numbers) in their order, an error number as the system's reason.
struct Wording {
    const char* program;
    const char* tool;
};

const Wording wordings[] = {
    {"%f cannot be opened, Try again  RC:%e", "%f: cannot open: %1"},
    {"%f cannot be written  RC:%e", "%f: cannot write: %1"},
    {"DosOpen error - Return Code:%e", "%f: cannot create: %1"},
    {"This file contains invalid MIDI data\n on track %n", "%f: invalid MIDI data in track %1"},
    {"Overrun on T%n; %n bytes required", "%f: track %1 needs %2 bytes, more than its buffer holds"},
    {"Overrun on T%n", "%f: track %1 is larger than its buffer"},
    {"Track overrun", "%f: a track is larger than its buffer"},
    {"T%n: End-of-Track must follow SysEx data", "%f: track %1: End-of-Track must follow the SysEx data"},
    {"System Exclusive data on T:%n ignored", "%f: System Exclusive data in track %1 ignored"},
    {"Unsupported MIDI file", "%f: unsupported MIDI file"},
    {"Warning - End-of-Track not found for T%n", "%f: track %1 has no End-of-Track; one was added"},
    {"Warning:T%n mismatch- Actual length:%n  Adjusted length:%n",
     "%f: track %1: %2 bytes stored, %3 expected"},
    {"Note: the division of %n ticks a beat was converted to %n ticks a beat",
     "%f: the division of %1 ticks a beat was converted to %2"},
    {"Note: Only the first 17 tracks loaded; next %n ignored", "%f: only the first 17 tracks loaded; the next %1 ignored"},
    {"Track Chunk not found for T%n", "%f: no track chunk for track %1"},
    {"Severe error scanning file", "%f: the track data cannot be written as MIDI"},
    {"Timing Error: T%n measure %n totals %n, should be %n",
     "%f: track %1 measure %2 totals %3 ticks, should be %4"},
    {"Event Data Error (T%n) at Index %n \nError code=%n", "%f: track %1: bad event data at byte %2 (code %3)"},
    {"Invalid tempo; forced to 100", "%f: invalid tempo; forced to 100"},
    {"No tracks are active", "%f: no tracks are active; nothing to play"},
    {"Track does not contain SysEx data", "%f: the track holds no SysEx data"},
    {"SEND_SYSX Error  RC:%x", "VORLANE$: cannot send the SysEx data (status %1)"},
    {"SEND_DATA Error  RC: $%x", "VORLANE$: cannot send (status %1)"},
    {"In deep yogurt - RC: $%x", "VORLANE$: the driver failed (status %1)"},
    {"Invalid Command: $%x", "VORLANE$: command %1 refused"},
    {"Delay or Block error", "VORLANE$: delay or block error"},
    {"The MIDI interface was lost: the vorlane driver has ended. Play stopped.%s",
     "VORLANE$: the vorlane driver has ended; play stopped"},
    {"The MIDI interface was lost: the vorlane driver has ended. Recording stopped.%s",
     "VORLANE$: the vorlane driver has ended; recording stopped"},
    {"The MIDI interface was lost: the vorlane driver has ended. The interface is opened again%s",
     "VORLANE$: the vorlane driver has ended"},
    {"The MIDI interface was lost: the vorlane driver has ended. %s", "VORLANE$: the vorlane driver has ended. %1"},
    {"Track %n is full", "%f: track %1 is full; the take stopped there"},
    {"Invalid data (T%n) at index %n", "%f: track %1: invalid data at byte %2"},
    {"Unknown event type at Index %n", "%f: unknown event type at byte %1"},
    {"Initiated index for T%n too high", "%f: the index of track %1 is too high"},
};

struct Value {
    char type;  // 'e', 'n', 'x' or 's'
    std::string text;
};

// Matches text against a program pattern, collecting its values; false when it does not fit.
bool matchWording(const char* pattern, const char* text, Value (&values)[4], int& count) {
    count = 0;
    while (*pattern != '\0') {
        if (pattern[0] != '%') {
            if (*text++ != *pattern++) return false;
            continue;
        }
        const char type = pattern[1];
        pattern += 2;
        const char* start = text;
        if (type == 'f' || type == 's') {
            // The shown name or text runs up to the literal text that follows it.
            const char* next = std::strchr(pattern, '%');
            const std::string literal(pattern, next != nullptr ? size_t(next - pattern) : std::strlen(pattern));
            const char* at = literal.empty() ? text + std::strlen(text) : std::strstr(text, literal.c_str());
            if (at == nullptr) return false;
            if (type == 's') {
                if (count == 4) return false;
                values[count++] = Value{type, std::string(text, at)};
            }
            text = at;
            continue;
        }
        if (*text == '-' && type != 'x') ++text;
        while ((type == 'x' ? std::isxdigit(static_cast<unsigned char>(*text)) : std::isdigit(static_cast<unsigned char>(*text))) != 0)
            ++text;
        if (text == start || count == 4) return false;
        values[count++] = Value{type, std::string(start, text)};
    }
    return *text == '\0';
}

std::string render(const char* tool, const std::string& file, const Value (&values)[4], int count) {
    std::string line;
    for (const char* p = tool; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'f') {
            line += file;
            ++p;
        } else if (p[0] == '%' && p[1] >= '1' && p[1] <= '4' && p[1] - '1' < count) {
            const Value& v = values[p[1] - '1'];
            if (v.type == 'e') line += std::strerror(std::atoi(v.text.c_str()));
            else if (v.type == 'x') line += "$" + v.text;
            else line += v.text;
            ++p;
        } else {
            line += *p;
        }
    }
    return line;
}

// Line breaks and runs of blanks become one blank; blanks at the ends go.
std::string oneLine(const char* text) {
    std::string line;
    for (const char* p = text; *p != '\0'; ++p) {
        const bool blank = *p == '\n' || *p == '\r' || *p == ' ' || *p == '\t';
        if (blank) {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += *p;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string subject;
std::atomic<int> errorLines{0};

// Boxes of the engine and the dialogs: one line each on standard error; a question is answered yes.
int toolBox(char kind, Hwnd, const std::string&, const std::string& text) {
    toolMessage(kind, commandLineWords(text.c_str(), subject));
    return kind == 'C' ? MB_RESULT_YES : MB_RESULT_OK;
}

}  // namespace

std::string commandLineWords(const char* text, const std::string& file) {
    for (const Wording& w : wordings) {
        Value values[4];
        int count = 0;
        if (matchWording(w.program, text, values, count)) return render(w.tool, file, values, count);
    }
    const std::string line = oneLine(text);
    return file.empty() ? line : file + ": " + line;
}

void toolMessage(char kind, const std::string& text) {
    if (kind == 'E') errorLines.fetch_add(1);
    std::fprintf(stderr, "%c: %s\n", kind, text.c_str());
    std::fflush(stderr);
}

int errorMessageCount() { return errorLines.load(); }

void installToolBoxes(const std::string& file) {
    subject = file;
    setMessageBoxBackend(toolBox);
}

}  // namespace vrl

// Where loading and saving report: the caller's (the program's windows, vrltool's standard error,
// a test's record). The format code itself calls no window code.
#pragma once

namespace vrl {

class SongFileSink {
public:
    virtual ~SongFileSink() = default;
    // A message to the user: 'E' error, 'W' warning.
    virtual void message(char kind, const char* text) = 0;
    // The one question, "Replace %.12s?" before an existing file is replaced: true to replace.
    virtual bool confirmReplace(const char* question) = 0;
    // The wait pointer on (true) or back to the arrow.
    virtual void busy(bool on) = 0;
    // Track t of a Standard MIDI File has loaded: its index display.
    virtual void trackLoaded(int t) = 0;
    // A load has ended: every display of the song; loaded: it succeeded (the song editor too).
    virtual void songLoaded(bool loaded) = 0;
};

// Drops every message and replaces without asking (benchmarks, fuzzing).
SongFileSink& silentSongSink();

// Formats like printf and hands the text to sink.message.
void sinkMessage(SongFileSink& sink, char kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vrl

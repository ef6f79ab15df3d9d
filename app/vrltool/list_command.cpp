// vrltool list FILE [TRACK] [--time]: the event lists of the used tracks, optionally with the place
// (measure:beat:tick) and the time in seconds of every event.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/vrltool/commands.h"
#include "eventeditor/event_line.h"
#include "eventeditor/event_list.h"
#include "sequencer/track_store.h"

namespace vrl {

namespace {

constexpr const char* USAGE = "usage: vrltool list FILE [TRACK] [--time]";

// 1 to 16 from text, or 0.
int trackNumber(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && n >= 1 && n <= 16) ? static_cast<int>(n) : 0;
}

bool isEventLine(const EventRecord& r) { return (r.flags & (SEPARATOR_LINE | HEADER_LINE)) == 0; }

bool isMeasureEnd(const EventRecord& r) { return (r.flags & EV_MARK) && !(r.flags & EV_META) && r.data1 == 0xF9; }

struct TempoPoint {
    int64_t tick;
    uint32_t bpm;
};

// The song's tempo changes from every track's Set Tempo events, in the beats a minute play uses.
std::vector<TempoPoint> tempoMap(const std::vector<EventList>& lists) {
    std::vector<TempoPoint> points;
    for (const EventList& list : lists) {
        int64_t tick = 0;
        for (const EventRecord& r : list.records) {
            if (!isEventLine(r)) continue;
            tick += r.delay;
            if (!(r.flags & EV_META) || (r.flags & EV_TRACK_COMMAND) || r.kind != 0x51 || r.reserved0 == 0) continue;
            const std::vector<uint8_t>& d = list.metaData[r.reserved0 - 1];
            if (d.size() < 3) continue;
            uint32_t us = (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2];
            if (us == 0) us = 600000;
            us = std::max<uint32_t>(us, 240000);
            points.push_back({tick, 60000000u / us});
        }
    }
    std::stable_sort(points.begin(), points.end(), [](const TempoPoint& a, const TempoPoint& b) { return a.tick < b.tick; });
    return points;
}

// Seconds from the song's start to tick, through the tempo changes.
double secondsAt(int64_t tick, const std::vector<TempoPoint>& points) {
    const double timebase = song.timebase != 0 ? int(song.timebase) : 120;
    double seconds = 0;
    int64_t from = 0;
    uint32_t bpm = song.tempo != 0 ? uint32_t(song.tempo) : 100u;
    for (const TempoPoint& p : points) {
        if (p.tick > tick) break;
        seconds += double(p.tick - from) * 60.0 / (bpm * timebase);
        from = p.tick;
        bpm = p.bpm;
    }
    return seconds + double(tick - from) * 60.0 / (bpm * timebase);
}

// Prints the list of track t as the Track Event Editor lists the whole track; with points, every
// event line is led by its measure:beat:tick and its time in seconds.
void printList(const EventList& list, const std::vector<TempoPoint>* points) {
    int64_t tick = 0, measureStart = 0;
    int measure = 1;
    const int64_t timebase = song.timebase != 0 ? int(song.timebase) : 120;
    for (size_t i = 0; i < list.lines.size(); ++i) {
        const std::string& line = list.lines[i];
        const EventRecord& r = list.records[i];
        if (isSeparatorLine(line)) {
            std::printf("-\n");
            continue;
        }
        if (points == nullptr || !isEventLine(r)) {
            std::printf("%s\n", line.c_str());
            continue;
        }
        tick += r.delay;
        if (isMeasureEnd(r)) {
            ++measure;
            measureStart = tick;
        }
        // A place at a measure's full length (before its end mark) is the next measure's start.
        const int64_t perMeasure = timebase * (song.beatsPerMeasure != 0 ? int64_t(song.beatsPerMeasure) : 4);
        const int64_t inMeasure = (tick - measureStart) % perMeasure;
        const int shown = measure + int((tick - measureStart) / perMeasure);
        std::printf("%d:%d:%03d %9.3f  %s\n", shown, int(inMeasure / timebase) + 1, int(inMeasure % timebase),
                    secondsAt(tick, *points), line.c_str());
    }
}

}  // namespace

int commandList(int argc, char** argv) {
    const char* file = nullptr;
    int only = 0;
    bool timed = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time") == 0) {
            timed = true;
        } else if (!file && argv[i][0] != '-') {
            file = argv[i];
        } else if (file && only == 0 && argv[i][0] != '-') {
            only = trackNumber(argv[i]);
            if (only == 0) return usageError("TRACK must be a number from 1 to 16");
        } else {
            return usageError(USAGE);
        }
    }
    if (!file) return usageError(USAGE);
    if (!startCore()) return EXIT_FAILED;
    installToolBoxes(file);
    int status = EXIT_DONE;
    if (!loadSongFile(file)) {
        status = EXIT_FAILED;
    } else {
        std::vector<EventList> lists(TRACK_COUNT);
        std::vector<bool> built(TRACK_COUNT, false);
        for (int t = 0; t < TRACK_COUNT; ++t) {
            const bool dump = song.usedLength[t] > 0 && tracks.buffer[t][0] == 0xF0;
            const bool listed = only != 0 ? t == only - 1 : song.usedLength[t] > 2;
            // The tempo map needs every track's events.
            if (dump || (!listed && !timed)) continue;
            if (buildEventList(t, 0, 0, 9999, lists[t]) != 0 && listed) status = EXIT_FAILED;
            built[t] = true;
        }
        const std::vector<TempoPoint> points = timed ? tempoMap(lists) : std::vector<TempoPoint>{};
        for (int t = 0; t < TRACK_COUNT; ++t) {
            if (only != 0 ? t != only - 1 : song.usedLength[t] <= 2) continue;
            std::printf("Track %d\n", t + 1);
            if (!built[t]) {
                std::printf("SysEx %d bytes\n", static_cast<int>(song.usedLength[t]));
                continue;
            }
            printList(lists[t], timed ? &points : nullptr);
        }
    }
    std::fflush(stdout);
    stopCore();
    return status;
}

}  // namespace vrl

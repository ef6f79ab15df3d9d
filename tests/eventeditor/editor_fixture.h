// The Track Event Editor on the headless backend: tracks set from bytes, editors driven through their
// controls as a user would.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "eventeditor/block_ops.h"
#include "eventeditor/editor_state.h"
#include "ui/app_windows.h"
#include "sequencer/positioning.h"
#include "sequencer/scanner.h"
#include "tests/dialogs/dialog_fixture.h"

namespace vrl::test {

class EditorFixture : public DialogFixture {
protected:
    static void SetUpTestSuite() {
        int32_t sizes[16];
        for (int32_t& s : sizes) s = TRACK_SIZE_MAX;
        freeTrackBuffers();
        ASSERT_EQ(allocateTrackBuffers(sizes), 0);
    }

    void SetUp() override {
        DialogFixture::SetUp();
        // An earlier test's clipboard gives its data copies back: the copy count starts from none.
        Clipboard& clip = editorShared.clipboard;
        releaseCopies(clip.records.data(), static_cast<int32_t>(clip.records.size()));
        clip = Clipboard{};
        editorShared.clipboardWindow = 0;
        editorShared.showClipboard = false;
        editorShared.stepPlay = false;
        editorShared.editorPlayState = 0;
        for (EditorState& e : editors) e = EditorState{};
        editorShared.openEditors = 0;
    }

    void TearDown() override {
        closeAllEditors();
        DialogFixture::TearDown();
    }

    static void setTrack(int t, const std::vector<uint8_t>& bytes) {
        std::memcpy(tracks.buffer[t], bytes.data(), bytes.size());
        song.usedLength[t] = static_cast<int32_t>(bytes.size());
    }
    static std::vector<uint8_t> trackBytes(int t) {
        return std::vector<uint8_t>(tracks.buffer[t], tracks.buffer[t] + song.usedLength[t]);
    }

    // Opens the editor of track t on the section from byte `start`.
    static Hwnd open(int t, int32_t start = 0, uint16_t first = 0, uint16_t last = 9999) {
        located.index[t] = start;
        openTrackEditor(t, first, last, appWindows.main);
        pumpMessages();
        return editors[t].window;
    }
    static Hwnd list(int t) { return editors[t].list; }
    static std::vector<std::string> lines(int t) { return items(editors[t].window, ID_EDIT_LIST); }
    // A plain click on a line: it alone is selected.
    static void select(int t, int32_t line) {
        listDeselectAll(list(t));
        editors[t].deselectPending = false;
        userSelect(list(t), line);
    }
    // A control-click: the line joins the selection.
    static void addToSelection(int t, int32_t line) { userSelect(list(t), line); }
    static void press(int t, uint16_t id) { click(editors[t].window, id); }
    static bool enabled(int t, uint16_t id) { return isWindowEnabled(windowFromId(editors[t].window, id)); }
    static std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const ScriptedBox& b : scriptedBoxes()) out.push_back(b.text);
        return out;
    }

    // Points track t's cursor at its first byte for a fresh scan; returns the cursor as it was.
    static TrackCursor scanFromStart(int t) {
        const TrackCursor saved = cursor[t];
        pointCursor(t, tracks.buffer[t], song.usedLength[t], SOURCE_TRACK);
        clearStatusReset(t);
        current[t] = EventRecord{};
        return saved;
    }

    // The channel events of track t as (tick, status, data1, data2), scanned from its bytes.
    using Played = std::vector<std::array<int32_t, 4>>;
    static Played playedEvents(int t) {
        Played out;
        TrackCursor& c = cursor[t];
        const TrackCursor saved = scanFromStart(t);
        int32_t tick = 0;
        while (scanNext(t) == SCAN_OK) {
            const EventRecord& r = current[t];
            tick += r.delay;
            if (r.flags & EV_END_OF_TRACK) break;
            if (!(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND)))
                out.push_back({tick, r.status, r.data1, (r.flags & EV_TWO_DATA) ? r.data2 : -1});
        }
        c = saved;
        return out;
    }
    // The same from an editor's records (a whole-track editor).
    static Played editedEvents(const EditorState& e) {
        Played out;
        int32_t tick = 0;
        for (const EventRecord& r : e.events) {
            if (r.flags & (SEPARATOR_LINE | HEADER_LINE)) continue;
            tick += r.delay;
            if (r.flags & EV_END_OF_TRACK) break;
            if (!(r.flags & (EV_MARK | EV_META | EV_TRACK_COMMAND)))
                out.push_back({tick, r.status, r.data1, (r.flags & EV_TWO_DATA) ? r.data2 : -1});
        }
        return out;
    }

    // The index right after the n-th END MEASURE of track t; -1 when it has fewer.
    static int32_t measureStart(int t, int n) {
        TrackCursor& c = cursor[t];
        const TrackCursor saved = scanFromStart(t);
        int32_t at = -1;
        for (int seen = 0; scanNext(t) == SCAN_OK && !(current[t].flags & EV_END_OF_TRACK);) {
            if ((current[t].flags & EV_MARK) && current[t].data1 == 0xF9 && ++seen == n) {
                at = c.index;
                break;
            }
        }
        c = saved;
        return at;
    }

    // Scans track t from 0 to its END OF TRACK; "" when clean, else what went wrong. Also checks that
    // every jump lands on an event boundary and that the END OF TRACK ends the used length.
    static std::string scanTrack(int t) {
        std::vector<int32_t> starts;
        std::vector<std::pair<int32_t, int32_t>> jumps;  // (event start, target)
        TrackCursor& c = cursor[t];
        const TrackCursor saved = scanFromStart(t);
        std::string problem;
        for (;;) {
            const int32_t start = c.index;
            starts.push_back(start);
            const int rc = scanNext(t);
            if (rc != SCAN_OK) {
                problem = "scan " + std::to_string(rc) + " at " + std::to_string(start);
                break;
            }
            const EventRecord& r = current[t];
            if ((r.flags & EV_TRACK_COMMAND) && (r.status == CMD_XFER || r.status == CMD_REST))
                jumps.emplace_back(start, c.index - 6 - r.argument);
            if (r.flags & EV_END_OF_TRACK) {
                if (c.index != song.usedLength[t])
                    problem = "END OF TRACK at " + std::to_string(c.index) + " of " +
                              std::to_string(song.usedLength[t]);
                break;
            }
        }
        c = saved;
        for (const auto& [at, target] : jumps) {
            if (problem.empty() && std::find(starts.begin(), starts.end(), target) == starts.end())
                problem = "jump at " + std::to_string(at) + " to " + std::to_string(target);
        }
        return problem;
    }
};

}  // namespace vrl::test

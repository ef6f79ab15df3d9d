// The Song Editor on the headless backend over the simulated interface: a main window that plays and
// pauses as the real one does, songs built from measures, and the drawing of one paint.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "sequencer/positioning.h"
#include "sequencer/song_change.h"
#include "sequencer/song_values.h"
#include "songeditor/song_editor.h"
#include "songfiles/song_file.h"
#include "tests/sequencer/engine_test_support.h"
#include "ui/controls.h"
#include "ui/menu.h"

namespace vrl::test {

// Measure builders in 1/4 with timebase 120 (120 ticks per measure).
inline void noteMeasure(std::vector<uint8_t>& b, uint8_t channel, uint8_t note) {
    const uint8_t on = uint8_t(0x90 | channel), off = uint8_t(0x80 | channel);
    b.insert(b.end(), {0x00, on, note, 0x40, 0x3C, off, note, 0x40, 0x3C, 0xF9});
}
inline void emptyMeasure(std::vector<uint8_t>& b) { b.insert(b.end(), {0x78, 0xF9}); }
inline void endTrack(std::vector<uint8_t>& b) { b.insert(b.end(), {0x00, 0xFC}); }

inline std::vector<RecordedMessage>* mainLog = nullptr;

// The main window's share: Play and Pause run the transport, 2100 closes the editor.
inline MResult testMainProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2) {
    if (mainLog && msg != WM_CREATE && msg != WM_DESTROY && msg != WM_PAINT) mainLog->push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_COMMAND) {
        switch (shortLow(mp1)) {
        case BTN_PLAY: startPlay(); break;
        case BTN_PAUSE: togglePause(); break;
        case 2100: closeSongEditor(); break;
        default: break;
        }
        return 0;
    }
    return msg == WM_PAINT ? defWindowProc(hwnd, msg, mp1, mp2) : 0;
}

class SongEditorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        backend = &installHeadlessBackend();
        registerResources();
        mainLog = &mainMessages;
        WindowSpec desc;
        desc.proc = testMainProc;
        appWindows.main = createWindow(desc);
        defaultSettings(settings);
        settings.editorPos.cx = 800;
        settings.editorPos.cy = 400;
        settingsChanged = 0;
        setBeatsPerMeasure(1);
        fastTempo(250, 120);
        play.soloMask = 0;
        play.startMeasure = 1;
        play.startChanged = false;
        play.positioned = false;
        transport.endMeasure = 9999;
        transport.currentMeasure = 1;
        songEditorHooks = SongEditorHooks{};
        songFile = SongFileState{};
    }
    void TearDown() override {
        if (songEditor.frame) destroyWindow(songEditor.frame);
        mainLog = nullptr;
        EngineTest::TearDown();
    }

    // Sets the tracks and counts their measures, as a load does.
    void loadTracks(const std::vector<std::vector<uint8_t>>& trackBytes) {
        for (size_t t = 0; t < trackBytes.size(); ++t) setTrack(int(t), trackBytes[t]);
        positionSong(-1);
        trackChanged(SONG_CHANGED_ALL);
    }

    Hwnd open() {
        Hwnd client = openSongEditor();
        pumpMessages();
        return client;
    }

    // The operations of one full paint of the editor.
    std::vector<DrawOp> paintNow() {
        backend->clearOps();
        invalidateWindow(songEditor.client);
        pumpMessages();
        return backend->ops(songEditor.client);
    }

    // The markers drawn on a track's row, left to right as drawn; a measure drawn as the sketch of its
    // notes counts as the solid square of a busy measure.
    static std::vector<Marker> rowMarkers(const std::vector<DrawOp>& ops, int t) {
        const int32_t y = rowTop(t) - (songEditor.h + songEditor.d) / 2;
        std::vector<Marker> out;
        for (const DrawOp& op : ops) {
            if (op.kind == DrawKind::Marker && op.rect.yBottom == y) out.push_back(op.marker);
            if (op.kind == DrawKind::Sketch && op.rect.yBottom <= y && y < op.rect.yTop) out.push_back(Marker::SolidSquare);
        }
        return out;
    }

    // The sketches drawn on a track's row, left to right.
    static std::vector<DrawOp> rowSketches(const std::vector<DrawOp>& ops, int t) {
        const int32_t y = rowTop(t) - (songEditor.h + songEditor.d) / 2;
        std::vector<DrawOp> out;
        for (const DrawOp& op : ops)
            if (op.kind == DrawKind::Sketch && op.rect.yBottom <= y && y < op.rect.yTop) out.push_back(op);
        return out;
    }

    // The centre of a cell: track and measure 0-based.
    static Point cellPoint(int t, int m) {
        return {columnLeft(m) + songEditor.w, rowTop(t) - (songEditor.h + songEditor.d) / 2};
    }

    void drag(Point from, Point to) {
        userMouse(songEditor.client, WM_BUTTON1DOWN, from);
        userMouse(songEditor.client, WM_MOUSEMOVE, to);
        userMouse(songEditor.client, WM_BUTTON1UP, to);
    }

    void command(uint16_t id) { send(songEditor.client, WM_COMMAND, id, mpFromShorts(CMDSRC_MENU, 0)); }

    HeadlessBackend* backend = nullptr;
    std::vector<RecordedMessage> mainMessages;
};

}  // namespace vrl::test

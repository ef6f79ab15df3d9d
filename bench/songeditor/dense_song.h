// A dense song for the Song Editor's paint: 16 tracks of 2000 measures in 4/4, each measure eight
// notes with running status and a controller, and the editor open on a 1280 by 800 client.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "resources/resources.h"
#include "sequencer/positioning.h"
#include "sequencer/song_change.h"
#include "sequencer/song_values.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "settings/settings.h"
#include "songeditor/song_editor.h"
#include "ui/controls.h"
#include "ui/headless/script_responder.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace vrl::bench {

constexpr int MEASURES = 2000;
constexpr int32_t TRACK_BYTES = 200000;

inline int32_t fillDenseTrack(uint8_t* p, int t) {
    int32_t i = 0;
    const uint8_t channel = uint8_t(t & 0x0F);
    for (int m = 0; m < MEASURES; ++m) {
        p[i++] = 0x00;
        p[i++] = uint8_t(0xB0 | channel);
        p[i++] = 7;
        p[i++] = uint8_t(m & 0x7F);
        p[i++] = 0x00;
        p[i++] = uint8_t(0x90 | channel);
        for (int n = 0; n < 8; ++n) {
            const uint8_t note = uint8_t(36 + (m * 7 + n * 5 + t) % 60);
            if (n > 0) p[i++] = 0x00;
            p[i++] = note;
            p[i++] = 0x50;
            p[i++] = 0x3C;  // 60 ticks later, the same note off (velocity 0)
            p[i++] = note;
            p[i++] = 0x00;
        }
        p[i++] = 0x00;
        p[i++] = 0xF9;
    }
    p[i++] = 0x00;
    p[i++] = 0xFC;
    return i;
}

// Builds the song and opens the editor; the window layer and a backend are installed already.
inline bool openDenseSong() {
    initWindowThread();
    installScriptResponder();
    registerResources();
    int32_t sizes[16];
    for (int32_t& s : sizes) s = TRACK_BYTES;
    if (allocateTrackBuffers(sizes) != 0) return false;
    clearSong();
    setTimebase(120);
    setBeatsPerMeasure(4);
    for (int t = 0; t < TRACK_COUNT; ++t) song.usedLength[t] = fillDenseTrack(tracks.buffer[t], t);
    positionSong(-1);
    trackChanged(SONG_CHANGED_ALL);
    settings.editorPos.cx = 1280;
    settings.editorPos.cy = 800;
    if (!openSongEditor()) return false;
    pumpMessages();
    return transport.songMeasures == MEASURES;
}

// Scrolls to the start or to the end of the song, then paints the whole client per iteration.
inline void paintLoop(benchmark::State& state, void (*afterPaint)()) {
    const bool end = state.range(0) != 0;
    userScroll(songEditor.hscroll, SB_SLIDERPOSITION, end ? 1 << 30 : 0);
    pumpMessages();
    for (auto _ : state) {
        invalidateWindow(songEditor.client);
        pumpMessages();
        if (afterPaint) afterPaint();
    }
    state.SetLabel(end ? "scrolled to the end" : "at the start");
}

}  // namespace vrl::bench

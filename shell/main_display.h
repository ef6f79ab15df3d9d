// The main display: the track table, the Beat, Tempo and Measure boxes and the beat lamp.
#pragma once

#include <cstdint>

#include "devlink/engine_sink.h"
#include "ui/draw.h"

namespace vrl {

// Draws the parts of the mask (REDRAW_*; 0xFF everything) into a presentation space of the main client.
void drawMainDisplay(Ps& ps, uint8_t mask);
// Draws track t's Index cell in yellow on background when the index display is on. From another
// thread the request is posted to the main window.
void drawTrackIndex(int t, int32_t background);
// Beat display: the lamp bitmap for its state and the beat number. From another thread it is posted.
void drawBeatDisplay(int beatNumber, bool lampLit);

}  // namespace vrl

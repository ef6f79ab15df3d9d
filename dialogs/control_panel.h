// The control panel (dialog 1200): the song's playback values and the transport's ranges.
#pragma once

#include <cstdint>

#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Control ids of dialog 1200.
constexpr uint16_t CP_TEMPO_BAR = 291;
constexpr uint16_t CP_TEMPO_TEXT = 288;
constexpr uint16_t CP_TRANSPOSE_BAR = 307;
constexpr uint16_t CP_TRANSPOSE_TEXT = 286;
constexpr uint16_t CP_VELOCITY_BAR = 131;
constexpr uint16_t CP_VELOCITY_TEXT = 262;
constexpr uint16_t CP_METER = 287;
constexpr uint16_t CP_QUANTIZE = 259;
constexpr uint16_t CP_TIMEBASE = 258;
constexpr uint16_t CP_FILTER_ALL = 297;
constexpr uint16_t CP_FILTER_NONE = 298;
constexpr uint16_t CP_FILTER_PROGRAM = 300;
constexpr uint16_t CP_EXTERNAL = 301;
constexpr uint16_t CP_LEVELING = 302;
constexpr uint16_t CP_METRONOME = 305;
constexpr uint16_t CP_EIGHTH = 306;
constexpr uint16_t CP_LOOP = 128;
constexpr uint16_t CP_START = 310;
constexpr uint16_t CP_MEASURES = 127;
constexpr uint16_t CP_RESET = 130;
constexpr uint16_t CP_SOLO_ALL = 400;   // 401-416: Solo boxes of tracks 1 to 16
constexpr uint16_t CP_ACTIVE_ALL = 500; // 501-516
constexpr uint16_t CP_ENABLE_ALL = 600; // 601-616
constexpr uint16_t CP_PLAY = 113;
constexpr uint16_t CP_PAUSE = 114;
constexpr uint16_t CP_RETAKE = 122;
constexpr uint16_t CP_SYS_RESET = 123;
constexpr uint16_t CP_NOTES_OFF = 124;
constexpr uint16_t CP_HELP = 103;

// Opens the control panel, or brings the open one to the front (main window command 3050, F7).
void openControlPanel();

MResult CTLPANELMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

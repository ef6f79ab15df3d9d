// Record Setup (dialog 1500) and Standby (dialog 1700), between Record or Overdub and the take.
#pragma once

#include <cstdint>

#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Control ids of dialog 1500.
constexpr uint16_t RS_MEASURES = 261;
constexpr uint16_t RS_REPEATS = 262;
constexpr uint16_t RS_DONE = 263;
constexpr uint16_t RS_CANCEL = 264;
constexpr uint16_t RS_HELP = 106;
constexpr uint16_t RS_ALL = 267;
constexpr uint16_t RS_CHANNEL_FIRST = 268;  // 268 to 283: input channels 1 to 16
constexpr uint16_t RS_TRACK_FIRST = 284;    // 284 to 299: tracks 1 to 16
// Control ids of dialog 1700.
constexpr uint16_t SB_START = 260;
constexpr uint16_t SB_STOP = 264;
constexpr uint16_t SB_TEXT = 266;

// The Record (mode 1) and Overdub (mode 3) buttons: Record Setup, then Standby until the take is over.
void takeWithDialogs(uint8_t mode);
// The Re-take button: Standby for a take with the previous settings.
void retakeWithDialogs();

// Serves both dialogs (the creation parameter is the dialog id).
MResult RECRDMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

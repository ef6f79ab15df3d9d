// The MIDI Ports dialog (3500): what the driver's MIDI Out and MIDI In can reach, what they are
// connected to, and a choice by selection. Window thread.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

constexpr uint16_t DLG_PORTS = 3500;
constexpr uint16_t PD_OUT_STATE = 3501;
constexpr uint16_t PD_OUT_LIST = 3502;
constexpr uint16_t PD_OUT_CONNECT = 3503;
constexpr uint16_t PD_OUT_DISCONNECT = 3504;
constexpr uint16_t PD_IN_STATE = 3505;
constexpr uint16_t PD_IN_LIST = 3506;
constexpr uint16_t PD_IN_CONNECT = 3507;
constexpr uint16_t PD_IN_DISCONNECT = 3508;
constexpr uint16_t PD_MESSAGE = 3509;
constexpr uint16_t PD_REFRESH = 3510;
constexpr uint16_t PD_CLOSE = 3511;

// Shows the dialog modally, owned by owner.
void runPortsDialog(Hwnd owner);
MResult PORTSMsgProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

// The Color Options part of SPECFUNCMsgProc (dialog 3400, modal). Window thread.
#pragma once

#include <cstdint>

#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

// Color Options controls.
constexpr uint16_t CO_LIST = 127;
constexpr uint16_t CO_EDITOR_FOREGROUND = 128;
constexpr uint16_t CO_EDITOR_BACKGROUND = 129;
constexpr uint16_t CO_MEASURE_LINE = 130;
constexpr uint16_t CO_MAIN_FOREGROUND = 132;
constexpr uint16_t CO_MAIN_BACKGROUND = 133;
constexpr uint16_t CO_DONE = 136;
constexpr uint16_t CO_CANCEL = 137;
constexpr uint16_t CO_KEEP = 139;

MResult colourOptionsProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

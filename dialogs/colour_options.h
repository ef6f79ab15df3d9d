// The Color Options part of SPECFUNCMsgProc (dialog 3400, modal). Window thread.
#pragma once

#include <cstdint>

#include "resources/control_ids.h"
#include "resources/resource_ids.h"
#include "ui/types.h"

namespace vrl {

MResult colourOptionsProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

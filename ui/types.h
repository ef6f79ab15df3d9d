// Basic types of the window layer.
#pragma once

#include <cstdint>

namespace vrl {

using Hwnd = uintptr_t;      // a window handle; 0 is none
using MParam = uintptr_t;    // message parameter
using MResult = uintptr_t;   // window procedure result

constexpr Hwnd HWND_DESKTOP = 1;

}  // namespace vrl

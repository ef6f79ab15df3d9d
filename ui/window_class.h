// Window classes and the window procedure's type.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

using WindowProc = MResult (*)(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

// Window classes of the window layer.
enum class WindowClass : uint8_t {
    Frame,
    Client,
    Dialog,
    PushButton,
    GraphicButton,
    CheckBox,
    RadioButton,
    Entry,
    ListBox,
    SpinButton,
    ScrollBar,
    ComboBox,
    StaticText,
    GroupBox,
    Icon,
};

}  // namespace vrl

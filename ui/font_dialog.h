// The system font dialog and the display font it chooses. Window thread.
#pragma once

#include <cstdint>
#include <string>

#include "ui/types.h"

namespace vrl {

// A font as the program keeps it; an empty family is the system default.
struct FontChoice {
    std::string family;
    int32_t pointSize = 0;
    bool bold = false;
    bool italic = false;
};

// Shows the font dialog titled `title`, starting from `choice`; true (with choice filled) when the
// user chose a font, false when cancelled or when no backend shows one.
bool chooseFont(Hwnd owner, const char* title, FontChoice& choice);

// The backend's font dialog (the Qt backend installs one; tests install a script).
using FontDialogBackend = bool (*)(Hwnd owner, const char* title, FontChoice& choice);
void setFontDialogBackend(FontDialogBackend backend);

// The font that drawing with the display font selected uses.
void setDisplayFont(const FontChoice& font);
const FontChoice& displayFont();

}  // namespace vrl

// The font dialog hook and the display font.
#include "ui/font_dialog.h"

namespace vrl {

namespace {

FontDialogBackend fontBackend = nullptr;
FontChoice chosenDisplayFont;

}  // namespace

bool chooseFont(Hwnd owner, const char* title, FontChoice& choice) {
    if (!fontBackend) return false;
    // The backend works on a copy, so the caller's choice changes only when it reports success;
    // whatever it wrote before a cancel is dropped.
    FontChoice c = choice;
    if (!fontBackend(owner, title, c)) return false;
    choice = c;
    return true;
}

void setFontDialogBackend(FontDialogBackend backend) { fontBackend = backend; }

void setDisplayFont(const FontChoice& font) { chosenDisplayFont = font; }

const FontChoice& displayFont() { return chosenDisplayFont; }

}  // namespace vrl

// Templates and strings of the control panel, file manager, utility dialogs and preferences.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

namespace vrl {

// The template of dialog 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2400 to 3000,
// 3100, 3300 or 3400; null for others.
const DialogTemplate* auxDialogTemplate(uint16_t id);

// String table entries of these dialogs (12, 15 to 31, 41 to 48, 50 to 68); null for others.
const char* dialogStringText(uint16_t id);
// A string of the string table (these dialogs' own entries when the table has none).
std::string dialogString(uint16_t id);

// The help page (HTML) of panel 1100, 1200, 1400, 1600, 1800, 1900, 2000, 3300 or 3400; null for others.
const char* dialogHelpPage(uint16_t panel);

// Makes the window layer find these templates too (after registerResources).
void registerDialogTemplates();

// The templates, one file each.
const DialogTemplate& controlPanelTemplate();
const DialogTemplate& fileManagerTemplate();
const DialogTemplate* utilityTemplate(uint16_t id);
const DialogTemplate* preferencesTemplate(uint16_t id);
// SysEx bulk dump 1300, record setup 1500, standby 1700, remote control setup 3100.
const DialogTemplate* recordDialogTemplate(uint16_t id);
// The Track Event Editor's insert chooser (2100) and insert dialogs (2400 to 3000); null for others.
const DialogTemplate* insertTemplate(uint16_t id);

// Id of the static labels that nothing asks for.
constexpr uint16_t ID_LABEL = 0xFFFF;

// A control placed by its distance from the dialog's top edge (templates count from the bottom).
inline ControlTemplate placed(int32_t dialogHeight, WindowClass wclass, uint16_t id, const char* text, int32_t x,
                              int32_t top, int32_t cx, int32_t cy, uint32_t style = WS_VISIBLE,
                              const char* name = nullptr) {
    return ControlTemplate{wclass, id, text, x, dialogHeight - top - cy, cx, cy, style | WS_VISIBLE, name};
}

// The templates of the Track Event Editor (2200) and its clipboard window (2300); null for others.
const DialogTemplate* editorTemplate(uint16_t id);

}  // namespace vrl

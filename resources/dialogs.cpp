// Dialog templates: the product information dialog (1000) and the jumbo measure display (3200).
#include "resources/resources.h"

namespace vrl {

namespace {

// Positions count from the bottom edge, so the OK button at 15 is the lowest control and the text
// at 125 the highest. The icon control carries its bitmap id in the id field.
const DialogTemplate productInfo = {
    DLG_PRODUCT_INFO,
    "Product Information",
    300,
    170,
    FS_DIALOG,
    {
        {WindowClass::Icon, BMP_PROGRAM_ICON, "", 20, 95, 48, 48, WS_VISIBLE},
        {WindowClass::StaticText, 0xFFFF, "- Vorlane/2 - ", 80, 125, 200, 20, WS_VISIBLE | SS_CENTER},
        {WindowClass::StaticText, 0xFFFF, "Version 3.03 (program " VRL_PROGRAM_VERSION ")", 70, 100, 220, 20,
         WS_VISIBLE | SS_CENTER},
        {WindowClass::StaticText, 0xFFFF, "MIDI Sequencer for Linux", 20, 65, 260, 20, WS_VISIBLE | SS_CENTER},
        {WindowClass::PushButton, ID_PRODUCT_OK, "OK", 110, 15, 80, 30,
         WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFAULT},
    },
};

// Three texts side by side, at 10 to 160, 165 to 205 and 210 to 350 of 360. The first is
// right-aligned so that its number stays next to "of" at any length.
const DialogTemplate jumbo = {
    DLG_JUMBO,
    "Jumbo Measure Display",
    360,
    130,
    FS_DIALOG | FS_SIZEBORDER,
    {
        {WindowClass::StaticText, ID_JUMBO_MEASURE, "1", 10, 20, 150, 90, WS_VISIBLE | SS_RIGHT},
        {WindowClass::StaticText, ID_JUMBO_OF, "of", 165, 20, 40, 90, WS_VISIBLE | SS_CENTER},
        {WindowClass::StaticText, ID_JUMBO_SONG_MEASURES, "1", 210, 20, 140, 90, WS_VISIBLE},
    },
};

}  // namespace

// The results point at constants that live as long as the program, so callers must not free them.
const DialogTemplate* dialogTemplate(uint16_t id) {
    switch (id) {
    case DLG_PRODUCT_INFO: return &productInfo;
    case DLG_JUMBO: return &jumbo;
    default: return nullptr;
    }
}

// Starts from a fresh table set holding the plain lookups, so registerDialogTemplates has to run
// afterwards to wrap them.
void registerResources() {
    ResourceTables t;
    t.menu = menuTemplate;
    t.accelerators = acceleratorTable;
    t.dialog = dialogTemplate;
    t.bitmap = loadBitmap;
    t.helpPage = helpPage;
    t.helpPanel = helpPanelByName;
    t.programIcon = BMP_PROGRAM_ICON;
    setResourceTables(t);
}

}  // namespace vrl

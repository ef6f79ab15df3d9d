// The program's resources as data: string table, menus, accelerators, dialog templates, bitmaps, help.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "ui/dialog.h"
#include "ui/menu.h"

namespace vrl {

// Makes the window layer find menus, accelerator tables and dialog templates here.
void registerResources();

// A string of the string table, cut to maxLength characters; empty when there is none.
std::string loadString(uint16_t id, size_t maxLength = 255);

const std::vector<MenuItemTemplate>* menuTemplate(uint16_t id);
const std::vector<Accelerator>* acceleratorTable(uint16_t id);
const DialogTemplate* dialogTemplate(uint16_t id);

// The bitmap of a resource id; null when there is none.
const Bitmap* loadBitmap(uint16_t id);

// The HTML help page of a panel id; empty when there is none.
std::string helpPage(uint16_t panel);
// The panel a help page links to by name ("keys", "main"...); 0 when unknown.
uint16_t helpPanelByName(const std::string& name);

}  // namespace vrl

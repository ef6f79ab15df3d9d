// What every control gets from the window core when it is created and run.
#pragma once

#include <cstdint>

#include "ui/types.h"

namespace vrl {

// The item limit of list boxes created from now on (0: none); tests stand in a toolkit's limit with it.
void setDefaultListItemLimit(int32_t limit);
int32_t defaultListItemLimit();

// Default handling of control messages (GBM_SETSTATE).
MResult controlProc(Hwnd hwnd, uint32_t msg, MParam mp1, MParam mp2);

}  // namespace vrl

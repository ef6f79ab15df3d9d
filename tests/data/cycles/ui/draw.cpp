// Only its own header: no loop with window.h, which includes it.
#include "ui/draw.h"

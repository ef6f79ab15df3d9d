// An engine file that draws a window itself: refused.
#include "sequencer/engine.h"
#include "ui/window.h"

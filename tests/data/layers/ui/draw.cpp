// A window file that runs the engine: refused.
#include "sequencer/engine.h"
#include "ui/window.h"

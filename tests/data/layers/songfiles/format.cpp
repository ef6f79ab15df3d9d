// A format file that asks for a dialog: refused.
#include "dialogs/box.h"
#include "sequencer/engine.h"

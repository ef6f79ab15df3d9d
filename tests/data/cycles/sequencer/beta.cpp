// The header includes alpha, whose header includes this file's header: a loop through a .cpp.
#include "sequencer/beta.h"
#include "sequencer/alpha.h"

// Stand-ins until the engine defines its parts of the resets; its real definitions override these.
#include "sequencer/song_reset.h"

namespace vrl {

__attribute__((weak)) void resetEnginePositions() {}
__attribute__((weak)) void clearEngineState() {}

}  // namespace vrl

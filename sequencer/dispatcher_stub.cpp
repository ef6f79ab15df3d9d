// Stand-in until the dispatcher lands; the real definition overrides this weak one.
#include "sequencer/dispatcher.h"

namespace vrl {

__attribute__((weak)) void dispatchMessage(uint8_t, int) {}

}  // namespace vrl

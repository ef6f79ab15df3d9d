// Sets the program's engine sink before main.
#include "dialogs/window_engine_sink.h"

namespace {

const bool sinkSet = (vrl::useWindowEngineSink(), true);

}  // namespace

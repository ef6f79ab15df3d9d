// The program's engine sink: boxes as message boxes of the window the engine names, notifications
// posted to the open windows of appWindows, the title on the main frame.
#pragma once

#include "devlink/engine_sink.h"

namespace vrl {

EngineSink& windowEngineSink();
// Makes windowEngineSink the engine's sink.
void useWindowEngineSink();

}  // namespace vrl

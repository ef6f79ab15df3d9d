// The main window's state.
#include "shell/main_state.h"

namespace vrl {

MainWindowState mainWindow;
ShellHooks shellHooks;

}  // namespace vrl

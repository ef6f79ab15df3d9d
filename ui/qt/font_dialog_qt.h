// Makes chooseFont show Qt's font dialog.
#pragma once

namespace vrl {

void installQtFontDialog();

}  // namespace vrl

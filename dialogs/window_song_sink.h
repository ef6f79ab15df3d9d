// The program's song file sink: messages and the question as boxes of the main window, the wait
// pointer, and the redraws posted to the main window and the song editor.
#pragma once

#include "songfiles/song_sink.h"

namespace vrl {

SongFileSink& windowSongSink();

}  // namespace vrl

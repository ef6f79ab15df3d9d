// Track names that playback's meta events give. The window thread owns the song's names (it draws,
// edits and saves them); the play thread leaves a played name in a slot of its track and posts the
// names redraw, and the window thread takes the slots over before it draws or saves names.
#pragma once

#include <cstdint>

namespace vrl {

// Play thread: track t's name becomes the first min(length, 16) bytes over 16 blanks once the
// window thread takes it. Never blocks, never allocates.
void putPlayedName(int t, const uint8_t* data, int32_t length);
// Window thread: copies the names played since the last call into the song; the mask of the
// tracks whose name it set.
uint16_t takePlayedNames();
// Window thread: forgets the names not yet taken (the song was cleared or replaced).
void dropPlayedNames();

}  // namespace vrl

// The 420-byte image of the song header as the native song file stores it (little-endian).
#pragma once

#include <atomic>
#include <cstdint>

#include "sequencer/track_store.h"

namespace vrl {

constexpr uint32_t SONG_SIGNATURE = 17637;       // 0x000044E5
constexpr uint32_t OLD_SONG_SIGNATURE = 102734;  // 0x0001914E, header of 388 bytes
constexpr int32_t SONG_IMAGE_SIZE = 420;
constexpr int32_t OLD_SONG_IMAGE_SIZE = 388;

// Offsets of the fields within the image.
constexpr int32_t IMG_SIGNATURE = 0;
constexpr int32_t IMG_USED_LENGTH = 4;
constexpr int32_t IMG_TIMEBASE = 68;
constexpr int32_t IMG_ENABLED = 70;
constexpr int32_t IMG_ACTIVE = 72;
constexpr int32_t IMG_RESERVED74 = 74;
constexpr int32_t IMG_CHANNEL_MAP = 78;
constexpr int32_t IMG_FILTER = 94;
constexpr int32_t IMG_QUANTIZE = 95;
constexpr int32_t IMG_RESERVED96 = 96;
constexpr int32_t IMG_TRANSPOSE = 112;
constexpr int32_t IMG_VELOCITY = 113;
constexpr int32_t IMG_TEMPO = 114;
constexpr int32_t IMG_BEATS = 115;
constexpr int32_t IMG_FLAGS = 116;
constexpr int32_t IMG_TRACK_NAME = 117;
constexpr int32_t IMG_RESERVED389 = 389;

// The header's reserved areas, kept apart from SongHeader so that a song clear leaves them alone.
// A loaded file's bytes are kept; a song never loaded holds 64 04 00 FF at offsets 100 to 103.
struct SongReserved {
    uint32_t signature = SONG_SIGNATURE;
    uint8_t at74[4] = {};
    uint8_t at96[16] = {0, 0, 0, 0, 0x64, 0x04, 0x00, 0xFF};
    uint8_t at389[31] = {};
};
extern SongReserved songReserved;

// Song file state: set by every writer of track data, cleared by a load, a save and New.
extern std::atomic<bool> songModified;

// Writes the 420-byte image of `header` and `reserved` into out (signature taken from reserved).
void encodeSongImage(const SongHeader& header, const SongReserved& reserved, uint8_t* out);

// Reads `size` bytes (388 or 420) of an image into header and reserved; the fields beyond
// `size` keep the values they hold.
void decodeSongImage(const uint8_t* in, int32_t size, SongHeader& header, SongReserved& reserved);

}  // namespace vrl

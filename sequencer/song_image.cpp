/*
 * Turns a song header and its reserved bytes into the 420-byte file image and back, with each
 * field at its fixed IMG_ offset. Numbers wider than a byte go through the little-endian helpers,
 * so the host's byte order does not matter. The encoder fills every offset from 0 to 419; the
 * decoder also takes the shorter 388-byte form.
 */
#include "sequencer/song_image.h"

#include "platform/byte_order.h"

namespace vrl {

SongReserved songReserved;
std::atomic<bool> songModified{false};

namespace {

// Copies the bytes of [at, at + n) that lie below size into dst.
void getBytes(const uint8_t* in, int32_t size, int32_t at, uint8_t* dst, int32_t n) {
    // The test is on the image offset, so a field that straddles the end is cut, not skipped: the
    // last name fills offsets 372 to 388, and a 388-byte image supplies 16 of its 17 bytes.
    for (int32_t k = 0; k < n && at + k < size; ++k) dst[k] = in[at + k];
}

}  // namespace

void encodeSongImage(const SongHeader& h, const SongReserved& r, uint8_t* out) {
    putLe32(out + IMG_SIGNATURE, r.signature);
    for (int t = 0; t < TRACK_COUNT; ++t)
        putLe32(out + IMG_USED_LENGTH + 4 * t, static_cast<uint32_t>(h.usedLength[t]));
    putLe16(out + IMG_TIMEBASE, h.timebase);
    putLe16(out + IMG_ENABLED, h.enabledTracks);
    putLe16(out + IMG_ACTIVE, h.activeTracks);
    for (int k = 0; k < 4; ++k) out[IMG_RESERVED74 + k] = r.at74[k];
    for (int t = 0; t < TRACK_COUNT; ++t) out[IMG_CHANNEL_MAP + t] = h.channelMap[t];
    out[IMG_FILTER] = h.filter;
    out[IMG_QUANTIZE] = h.quantizeIndex;
    for (int k = 0; k < 16; ++k) out[IMG_RESERVED96 + k] = r.at96[k];
    // A negative value is stored as its two's complement byte: -3 becomes 0xFD, which the
    // decoder's cast turns back into -3.
    out[IMG_TRANSPOSE] = static_cast<uint8_t>(h.transpose);
    out[IMG_VELOCITY] = static_cast<uint8_t>(h.velocityAdjust);
    out[IMG_TEMPO] = h.tempo;
    out[IMG_BEATS] = h.beatsPerMeasure;
    out[IMG_FLAGS] = h.songFlags;
    for (int t = 0; t < TRACK_COUNT; ++t)
        for (int k = 0; k < TRACK_NAME_SIZE; ++k)
            out[IMG_TRACK_NAME + TRACK_NAME_SIZE * t + k] = static_cast<uint8_t>(h.trackName[t][k]);
    for (int k = 0; k < 31; ++k) out[IMG_RESERVED389 + k] = r.at389[k];
}

void decodeSongImage(const uint8_t* in, int32_t size, SongHeader& h, SongReserved& r) {
    if (size > SONG_IMAGE_SIZE) size = SONG_IMAGE_SIZE;
    // A shorter image changes nothing. From 388 bytes up, the single-field reads, at offsets up to
    // 116, need no bounds test.
    if (size < OLD_SONG_IMAGE_SIZE) return;
    r.signature = getLe32(in + IMG_SIGNATURE);
    for (int t = 0; t < TRACK_COUNT; ++t)
        h.usedLength[t] = static_cast<int32_t>(getLe32(in + IMG_USED_LENGTH + 4 * t));
    h.timebase = getLe16(in + IMG_TIMEBASE);
    h.enabledTracks = getLe16(in + IMG_ENABLED);
    h.activeTracks = getLe16(in + IMG_ACTIVE);
    getBytes(in, size, IMG_RESERVED74, r.at74, 4);
    getBytes(in, size, IMG_CHANNEL_MAP, h.channelMap, TRACK_COUNT);
    h.filter = in[IMG_FILTER];
    h.quantizeIndex = in[IMG_QUANTIZE];
    getBytes(in, size, IMG_RESERVED96, r.at96, 16);
    h.transpose = static_cast<int8_t>(in[IMG_TRANSPOSE]);
    h.velocityAdjust = static_cast<int8_t>(in[IMG_VELOCITY]);
    h.tempo = in[IMG_TEMPO];
    h.beatsPerMeasure = in[IMG_BEATS];
    h.songFlags = in[IMG_FLAGS];
    for (int t = 0; t < TRACK_COUNT; ++t)
        getBytes(in, size, IMG_TRACK_NAME + TRACK_NAME_SIZE * t, reinterpret_cast<uint8_t*>(h.trackName[t]),
                 TRACK_NAME_SIZE);
    getBytes(in, size, IMG_RESERVED389, r.at389, 31);
}

}  // namespace vrl

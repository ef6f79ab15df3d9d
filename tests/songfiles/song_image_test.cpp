/*
 * Pins the byte layout of the song header image, so a moved or resized field makes a test fail.
 * One test gives each field a recognisable value, encodes, checks single bytes at fixed offsets,
 * then decodes and encodes again and compares the whole images. The other decodes a shorter image
 * over records that already hold values and checks which of them survive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sequencer/song_image.h"

namespace vrl {
namespace {

// Every field lands at its offset, little-endian, with the reserved areas in between.
TEST(SongImage, FieldsAtTheirOffsets) {
    SongHeader h;
    SongReserved r;
    // Four different bytes show the byte order: track 0 is stored as 00 03 02 01 at offsets 4 to
    // 7, and track 15 has its low byte 0x0F at 4 + 4 * 15 = 64.
    for (int t = 0; t < 16; ++t) h.usedLength[t] = 0x01020300 + t;
    h.timebase = 0x1234;
    h.enabledTracks = 0xA55A;
    h.activeTracks = 0x0FF0;
    for (int t = 0; t < 16; ++t) h.channelMap[t] = static_cast<uint8_t>(t + 1);
    h.filter = 3;
    h.quantizeIndex = 7;
    h.transpose = -12;
    h.velocityAdjust = 30;
    h.tempo = 250;
    h.beatsPerMeasure = 7;
    h.songFlags = 0xE0;
    // All 17 bytes are filled, with no terminator, so the last byte of a name is checked too.
    // Track 15 starts at 117 + 17 * 15 = 372 and ends at 388 with 'p'.
    for (int t = 0; t < 16; ++t) std::memset(h.trackName[t], 'a' + t, 17);
    for (int k = 0; k < 4; ++k) r.at74[k] = static_cast<uint8_t>(0x70 + k);
    for (int k = 0; k < 31; ++k) r.at389[k] = static_cast<uint8_t>(0xC0 + k);

    uint8_t img[SONG_IMAGE_SIZE] = {};
    encodeSongImage(h, r, img);
    const uint8_t signature[] = {0xE5, 0x44, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(img, signature, 4), 0);
    EXPECT_EQ(img[4], 0x00);
    EXPECT_EQ(img[7], 0x01);
    EXPECT_EQ(img[4 + 4 * 15], 0x0F);
    EXPECT_EQ(img[68], 0x34);
    EXPECT_EQ(img[69], 0x12);
    EXPECT_EQ(img[70], 0x5A);
    EXPECT_EQ(img[72], 0xF0);
    EXPECT_EQ(img[73], 0x0F);
    EXPECT_EQ(img[74], 0x70);
    EXPECT_EQ(img[77], 0x73);
    EXPECT_EQ(img[78], 1);
    EXPECT_EQ(img[93], 16);
    EXPECT_EQ(img[94], 3);
    EXPECT_EQ(img[95], 7);
    // No field set above supplies these bytes; the encoder writes them itself.
    const uint8_t at100[] = {0x64, 0x04, 0x00, 0xFF};
    EXPECT_EQ(std::memcmp(img + 100, at100, 4), 0);
    EXPECT_EQ(img[96], 0);
    EXPECT_EQ(img[111], 0);
    EXPECT_EQ(img[112], 0xF4);
    EXPECT_EQ(img[113], 30);
    EXPECT_EQ(img[114], 250);
    EXPECT_EQ(img[115], 7);
    EXPECT_EQ(img[116], 0xE0);
    EXPECT_EQ(img[117], 'a');
    EXPECT_EQ(img[117 + 16], 'a');
    EXPECT_EQ(img[117 + 17], 'b');
    EXPECT_EQ(img[388], 'p');
    EXPECT_EQ(img[389], 0xC0);
    EXPECT_EQ(img[419], 0xC0 + 30);

    SongHeader back;
    SongReserved backReserved;
    decodeSongImage(img, SONG_IMAGE_SIZE, back, backReserved);
    uint8_t again[SONG_IMAGE_SIZE] = {};
    encodeSongImage(back, backReserved, again);
    EXPECT_EQ(std::memcmp(img, again, SONG_IMAGE_SIZE), 0);
}

// An old 388-byte header leaves offsets 388 to 419 as they were.
TEST(SongImage, OldHeaderKeepsTheRest) {
    uint8_t img[SONG_IMAGE_SIZE];
    // Offset 387, the last one decoded, is trackName[15][15] and becomes 0x11; trackName[15][16]
    // would come from offset 388 and keeps its 'Z'.
    std::memset(img, 0x11, sizeof img);
    SongHeader h;
    SongReserved r;
    h.trackName[15][16] = 'Z';
    r.at389[0] = 0x99;
    r.at389[30] = 0x98;
    decodeSongImage(img, OLD_SONG_IMAGE_SIZE, h, r);
    EXPECT_EQ(h.trackName[15][15], 0x11);
    EXPECT_EQ(h.trackName[15][16], 'Z');
    EXPECT_EQ(r.at389[0], 0x99);
    EXPECT_EQ(r.at389[30], 0x98);
    EXPECT_EQ(h.tempo, 0x11);
}

}  // namespace
}  // namespace vrl

// The settings record: byte layout, defaults, VRLNPM.INI open/create/save and the track size repair.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/byte_order.h"
#include "settings/settings.h"

namespace vrl {
namespace {

// Checks the settings record as a 796-byte image and as a file on disk. The layout tests encode a
// record and look at fixed offsets, then decode it again. The file tests write images or damaged
// bytes into a directory of their own, call openSettings and compare both the record and the file
// afterwards. A successful open leaves a descriptor in settingsFd, which saveSettings needs until
// closeSettings is called.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncating makes the file exactly as long as the given bytes, which the short and empty file
// cases depend on.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records are compared through their images, so one comparison covers every encoded byte, reserved
// fields included.
std::vector<uint8_t> imageOf(const SettingsRecord& r) {
    std::vector<uint8_t> image(SETTINGS_SIZE);
    encodeSettings(r, image.data());
    return image;
}

TEST(SettingsLayout, DefaultsSitAtTheirOffsets) {
    const SettingsRecord defaults;
    const auto img = imageOf(defaults);
    ASSERT_EQ(img.size(), 796u);
    // Sixteen 4-byte sizes fill offsets 0 to 63, the nine remote event bytes follow at 64, and
    // three texts of 18 bytes run from 73 to 126.
    for (int t = 0; t < 16; ++t) EXPECT_EQ(getLe32(&img[4 * t]), 40000u) << t;
    const uint8_t remote[9] = {0x90, 0x24, 0x40, 0x90, 0x26, 0x40, 0x90, 0x28, 0x40};
    EXPECT_EQ(std::memcmp(&img[64], remote, 9), 0);
    const char* texts[3] = {"C1/36 V:64", "D1/38 V:64", "E1/40 V:64"};
    for (int i = 0; i < 3; ++i) {
        const uint8_t* p = &img[73 + 18 * i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), texts[i]);
        // The loop starts at the terminator, so the unused tail of each text must be zero as well
        // and no stray memory reaches the file.
        for (size_t k = std::strlen(texts[i]); k < 18; ++k) EXPECT_EQ(p[k], 0) << i << " " << k;
    }
    struct Byte {
        int offset;
        uint8_t value;
    };
    for (const Byte b : {Byte{127, 70}, {128, 0x40}, {129, 0}, {130, 0xFF}, {131, 0xFF}, {132, 1}, {133, 0x08},
                         {134, 0}, {135, 2}}) {
        EXPECT_EQ(img[b.offset], b.value) << b.offset;
    }
    struct Word {
        int offset;
        int32_t value;
    };
    for (const Word w : {Word{136, -1}, {140, 0}, {144, 2}, {148, -1}, {152, 0}, {156, 45}, {160, 10}, {164, 75},
                         {792, 17637}}) {
        EXPECT_EQ(getLe32s(&img[w.offset]), w.value) << w.offset;
    }
    for (int i = 168; i < 792; ++i) ASSERT_EQ(img[i], 0) << i;
    // 17637 is 0x44E5 and is stored low byte first, so 0xE5 comes before 0x44.
    EXPECT_EQ(img[792], 0xE5);
    EXPECT_EQ(img[793], 0x44);
}

TEST(SettingsLayout, EveryFieldRoundTripsAtItsOffset) {
    SettingsRecord r;
    // Each track gets its own size, so swapped entries would show; the last one, 1000 + 15 = 1015,
    // lies at offset 4 * 15 = 60.
    for (int t = 0; t < 16; ++t) r.trackSize[t] = 1000 + t;
    r.remoteEvent[2][1] = 0x55;
    std::strcpy(r.remoteText[1], "G#2/44 V:99");
    r.reserved127 = 1;
    r.remoteFlags = 0;
    r.remoteFunction = 2;
    r.inputChannels[0] = 0x0F;
    r.inputChannels[1] = 0xF0;
    r.indexDisplay = 0;
    r.options = 0xFC;
    r.reserved134 = 9;
    r.leadIn = 6;
    r.editorForeground = -2;
    r.editorBackground = 7;
    r.editorMeasureLine = 3;
    r.mainForeground = 4;
    r.mainBackground = -2;
    r.clickNote = 37;
    r.clickChannel = 16;
    r.clickDuration = 120;
    r.reserved168[119] = 0xAB;
    r.jumboPos.x = 11;
    r.mainPos.x = 100;
    r.mainPos.y = -20;
    r.mainPos.cx = 640;
    r.mainPos.cy = 480;
    r.editorPos.reserved2 = 0xDEADBEEF;
    FontAttributes font;
    font.recordLength = 56;
    std::strcpy(font.faceName, "Courier");
    font.maxBaselineExt = 17;
    font.fontUse = 0x1234;
    setFontAttributes(r, font);
    r.fontMetrics[227] = 0x77;
    const auto img = imageOf(r);
    EXPECT_EQ(getLe32(&img[60]), 1015u);
    // Events are three bytes each, so event 2, byte 1 is at 64 + 2 * 3 + 1 = 71.
    EXPECT_EQ(img[64 + 7], 0x55);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[91])), "G#2/44 V:99");
    EXPECT_EQ(img[127], 1);
    EXPECT_EQ(img[133], 0xFC);
    EXPECT_EQ(getLe32s(&img[136]), -2);
    EXPECT_EQ(getLe32(&img[164]), 120u);
    // The reserved block starts at 168, and its last byte is at 168 + 119 = 287, right before the
    // first window position at 288.
    EXPECT_EQ(img[287], 0xAB);
    // The window positions are 36 bytes apart, at 288, 324 and 360, and x is the fifth 4-byte
    // value in each.
    EXPECT_EQ(getLe32s(&img[288 + 16]), 11);
    EXPECT_EQ(getLe32s(&img[324 + 4]), 480);  // flags, cy, cx, y, x
    EXPECT_EQ(getLe32s(&img[324 + 8]), 640);
    EXPECT_EQ(getLe32s(&img[324 + 12]), -20);
    EXPECT_EQ(getLe32s(&img[324 + 16]), 100);
    EXPECT_EQ(getLe32(&img[360 + 32]), 0xDEADBEEFu);
    EXPECT_EQ(getLe16(&img[492]), 56);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[500])), "Courier");
    EXPECT_EQ(getLe32s(&img[492 + 44]), 17);
    EXPECT_EQ(getLe16(&img[492 + 54]), 0x1234);
    // This is the last byte before the signature at 792, so it shows that the metrics fill the
    // record up to there.
    EXPECT_EQ(img[791], 0x77);

    SettingsRecord back;
    decodeSettings(img.data(), back);
    // Encoding the decoded record must give the same 796 bytes, which also covers the fields that
    // are not compared by name.
    EXPECT_EQ(imageOf(back), img);
    EXPECT_EQ(back.mainPos.cx, 640);
    EXPECT_EQ(back.clickChannel.load(), 16u);
    EXPECT_EQ(std::string(fontAttributes(back).faceName), "Courier");
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vrl-ini-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/VRLNPM.INI";
    }
    void TearDown() override {
        // The file is closed before its directory is removed. Some tests have closed it already,
        // so closeSettings also runs with nothing open.
        closeSettings();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::string path;
};

// The start-up shows the information box on CREATED (startup tests).
TEST_F(SettingsFile, FirstStartCreatesTheDefaultRecord) {
    SettingsRecord r;
    int rc = -1;
    EXPECT_EQ(openSettings(path.c_str(), r, &rc), SETTINGS_CREATED);
    EXPECT_STREQ(SETTINGS_CREATED_TEXT, "VRLNPM.INI not found; using defaults");
    const auto bytes = readFile(path);
    EXPECT_EQ(bytes, imageOf(SettingsRecord{}));
    EXPECT_EQ(bytes[133], 0x08);
    EXPECT_EQ(getLe32(&bytes[792]), 17637u);
    // Nothing else is left in the directory (no temporary file).
    int entries = 0;
    // The expected entry counts 1 and any other counts 100, so a total of 1 proves that the file
    // is there and alone.
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path().filename() == "VRLNPM.INI" ? 1 : 100;
    EXPECT_EQ(entries, 1);
    EXPECT_GE(settingsFd, 0);
}

TEST_F(SettingsFile, LoadsAnExistingRecordAndSavesItInPlace) {
    SettingsRecord written;
    written.clickNote = 60;
    written.options = 0x64;
    written.mainPos.cx = 500;
    writeFile(path, imageOf(written));
    struct stat before{};
    stat(path.c_str(), &before);

    SettingsRecord r;
    EXPECT_EQ(openSettings(path.c_str(), r, nullptr), SETTINGS_LOADED);
    EXPECT_EQ(r.clickNote.load(), 60u);
    EXPECT_EQ(r.options.load(), 0x64);
    EXPECT_EQ(r.mainPos.cx, 500);

    // saveSettings takes no record and writes the global settings, so the loaded values have to be
    // copied there before one of them is changed.
    copySettings(r, settings);
    settings.leadIn = 8;
    EXPECT_EQ(saveSettings(), 0);
    const auto bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 796u);
    EXPECT_EQ(bytes[135], 8);
    EXPECT_EQ(getLe32(&bytes[156]), 60u);
    struct stat after{};
    stat(path.c_str(), &after);
    // An unchanged inode number shows that the save did not replace the file with a new one
    // through a rename.
    EXPECT_EQ(before.st_ino, after.st_ino);  // written in place
    closeSettings();
    EXPECT_NE(saveSettings(), 0);  // no open file
}

TEST_F(SettingsFile, WrongSignatureOrShortFileIsInvalid) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto wrongSignature = imageOf(SettingsRecord{});
    wrongSignature[792] = 0xE4;
    auto shortFile = imageOf(SettingsRecord{});
    // The missing byte is the high byte of the signature, which is zero anyway, so the length has
    // to be checked on its own.
    shortFile.resize(795);
    for (const Bad& b : {Bad{"wrong signature", wrongSignature}, Bad{"795 bytes", shortFile}, Bad{"empty", {}}}) {
        SCOPED_TRACE(b.name);
        writeFile(path, b.bytes);
        SettingsRecord r;
        // A value other than the default 45 shows whether a failed open wrote defaults or partial
        // data into the record.
        r.clickNote = 33;
        EXPECT_EQ(openSettings(path.c_str(), r, nullptr), SETTINGS_INVALID);
        EXPECT_EQ(r.clickNote.load(), 33u);  // the record is untouched
        EXPECT_EQ(settingsFailureText(SETTINGS_INVALID, 0), "Invalid VRLNPM.INI file; erase it and restart");
        EXPECT_EQ(readFile(path), b.bytes);  // and the file too
        closeSettings();
    }
}

TEST_F(SettingsFile, TrackSizesOutsideTheDialogRangeTakeTheDefault) {
    SettingsRecord written;
    const int32_t sizes[16] = {0, 1, 999, 1000, 999999, 1000000, -40000, 2, 40000, 12345, INT32_MAX, INT32_MIN,
                               500000, 998, 1001, 65536};
    // Out of range sizes do not make the file invalid. It loads, and each bad entry alone becomes
    // 40000: 998 is replaced, while 1000, 1001 and 999999 stay.
    for (int t = 0; t < 16; ++t) written.trackSize[t] = sizes[t];
    writeFile(path, imageOf(written));
    SettingsRecord r;
    ASSERT_EQ(openSettings(path.c_str(), r, nullptr), SETTINGS_LOADED);
    const int32_t expected[16] = {40000, 40000, 40000, 1000, 999999, 40000, 40000, 40000,
                                  40000, 12345, 40000, 40000, 500000, 40000, 1001, 65536};
    for (int t = 0; t < 16; ++t) EXPECT_EQ(r.trackSize[t], expected[t]) << t;
}

TEST_F(SettingsFile, UnopenableFileReportsTheSystemCode) {
    // The parent directory does not exist, so the file can be neither opened nor created there.
    const std::string missing = dir + "/none/VRLNPM.INI";
    SettingsRecord r;
    int rc = 0;
    EXPECT_EQ(openSettings(missing.c_str(), r, &rc), SETTINGS_OPEN_FAILED);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(settingsFailureText(SETTINGS_OPEN_FAILED, rc), "DosOpen error on VRLNPM.INI  RC:" + std::to_string(rc));
    std::filesystem::create_directory(path);  // a directory by that name
    EXPECT_EQ(openSettings(path.c_str(), r, &rc), SETTINGS_OPEN_FAILED);
    EXPECT_EQ(rc, 5);
}

}  // namespace
}  // namespace vrl

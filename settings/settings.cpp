/*
 * Keeps the program's settings as a record in memory and as a fixed-size image on disk, with
 * numbers in little-endian order. encodeSettings and decodeSettings translate between the two, and
 * loading, saving and copying all pass through them, so a field missing from either is lost.
 * openSettings comes first: it reads or creates the file and leaves its descriptor in settingsFd,
 * through which saveSettings later rewrites the whole image. The signature at the image's end
 * decides whether a file is accepted.
 */
#include "settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/byte_order.h"
#include "settings/track_size.h"

namespace vrl {

SettingsRecord settings;
std::atomic<uint8_t> settingsChanged{0};
// Descriptor of the open settings file, or -1 when none is open; openSettings sets it and
// closeSettings gives it up.
int settingsFd = -1;
const char* const SETTINGS_CREATED_TEXT = "VRLNPM.INI not found; using defaults";

// Nine fields of 4 bytes at fixed offsets, 36 bytes in all, independent of the struct's layout in
// memory. Signed values are stored by bit pattern: x = -1 becomes four 0xFF bytes, which
// decodeWindowPosition reads back as -1. Both functions must use the same offsets.
void encodeWindowPosition(const WindowPosition& pos, uint8_t out[WINDOW_POS_SIZE]) {
    putLe32(out + 0, pos.flags);
    putLe32(out + 4, static_cast<uint32_t>(pos.cy));
    putLe32(out + 8, static_cast<uint32_t>(pos.cx));
    putLe32(out + 12, static_cast<uint32_t>(pos.y));
    putLe32(out + 16, static_cast<uint32_t>(pos.x));
    putLe32(out + 20, pos.insertBehind);
    putLe32(out + 24, pos.hwnd);
    putLe32(out + 28, pos.reserved1);
    putLe32(out + 32, pos.reserved2);
}

WindowPosition decodeWindowPosition(const uint8_t in[WINDOW_POS_SIZE]) {
    WindowPosition pos;
    pos.flags = getLe32(in + 0);
    pos.cy = getLe32s(in + 4);
    pos.cx = getLe32s(in + 8);
    pos.y = getLe32s(in + 12);
    pos.x = getLe32s(in + 16);
    pos.insertBehind = getLe32(in + 20);
    pos.hwnd = getLe32(in + 24);
    pos.reserved1 = getLe32(in + 28);
    pos.reserved2 = getLe32(in + 32);
    return pos;
}

void encodeSettings(const SettingsRecord& r, uint8_t image[SETTINGS_SIZE]) {
    // Zeroed first, so bytes no field covers are written as 0 rather than as leftover stack
    // contents, and equal records give equal images.
    std::memset(image, 0, SETTINGS_SIZE);
    for (int t = 0; t < 16; ++t) putLe32(image + OFF_TRACK_SIZE + 4 * t, static_cast<uint32_t>(r.trackSize[t]));
    // Three rows of three bytes: entry [2][1] lies 3 * 2 + 1 = 7 bytes after the start of the
    // block.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) image[OFF_REMOTE_EVENT + 3 * i + j] = r.remoteEvent[i][j].load();
    for (int i = 0; i < 3; ++i)
        std::memcpy(image + OFF_REMOTE_TEXT + REMOTE_TEXT_SIZE * i, r.remoteText[i], REMOTE_TEXT_SIZE);
    image[OFF_RESERVED_127] = r.reserved127;
    image[OFF_REMOTE_FLAGS] = r.remoteFlags.load();
    image[OFF_REMOTE_FUNCTION] = r.remoteFunction.load();
    image[OFF_INPUT_CHANNELS] = r.inputChannels[0].load();
    image[OFF_INPUT_CHANNELS + 1] = r.inputChannels[1].load();
    image[OFF_INDEX_DISPLAY] = r.indexDisplay;
    image[OFF_OPTIONS] = r.options.load();
    image[OFF_RESERVED_134] = r.reserved134;
    image[OFF_LEAD_IN] = r.leadIn.load();
    putLe32(image + OFF_EDITOR_FOREGROUND, static_cast<uint32_t>(r.editorForeground));
    putLe32(image + OFF_EDITOR_BACKGROUND, static_cast<uint32_t>(r.editorBackground));
    putLe32(image + OFF_EDITOR_MEASURE_LINE, static_cast<uint32_t>(r.editorMeasureLine));
    putLe32(image + OFF_MAIN_FOREGROUND, static_cast<uint32_t>(r.mainForeground));
    putLe32(image + OFF_MAIN_BACKGROUND, static_cast<uint32_t>(r.mainBackground));
    putLe32(image + OFF_CLICK_NOTE, r.clickNote.load());
    putLe32(image + OFF_CLICK_CHANNEL, r.clickChannel.load());
    putLe32(image + OFF_CLICK_DURATION, r.clickDuration.load());
    std::memcpy(image + OFF_RESERVED_168, r.reserved168, RESERVED_168_SIZE);
    encodeWindowPosition(r.jumboPos, image + OFF_JUMBO_POS);
    encodeWindowPosition(r.mainPos, image + OFF_MAIN_POS);
    encodeWindowPosition(r.editorPos, image + OFF_EDITOR_POS);
    std::memcpy(image + OFF_FONT_DIALOG, r.fontDialog, FONT_DIALOG_SIZE);
    std::memcpy(image + OFF_FONT_METRICS, r.fontMetrics, FONT_METRICS_SIZE);
    putLe32(image + OFF_SIGNATURE, r.signature);
}

// The mirror of encodeSettings: each offset and width must match there. It checks nothing itself,
// so openSettings tests length and signature before the call and repairs the track sizes after it.
void decodeSettings(const uint8_t image[SETTINGS_SIZE], SettingsRecord& r) {
    for (int t = 0; t < 16; ++t) r.trackSize[t] = getLe32s(image + OFF_TRACK_SIZE + 4 * t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.remoteEvent[i][j].store(image[OFF_REMOTE_EVENT + 3 * i + j]);
    for (int i = 0; i < 3; ++i)
        std::memcpy(r.remoteText[i], image + OFF_REMOTE_TEXT + REMOTE_TEXT_SIZE * i, REMOTE_TEXT_SIZE);
    r.reserved127 = image[OFF_RESERVED_127];
    r.remoteFlags.store(image[OFF_REMOTE_FLAGS]);
    r.remoteFunction.store(image[OFF_REMOTE_FUNCTION]);
    r.inputChannels[0].store(image[OFF_INPUT_CHANNELS]);
    r.inputChannels[1].store(image[OFF_INPUT_CHANNELS + 1]);
    r.indexDisplay = image[OFF_INDEX_DISPLAY];
    r.options.store(image[OFF_OPTIONS]);
    r.reserved134 = image[OFF_RESERVED_134];
    r.leadIn.store(image[OFF_LEAD_IN]);
    r.editorForeground = getLe32s(image + OFF_EDITOR_FOREGROUND);
    r.editorBackground = getLe32s(image + OFF_EDITOR_BACKGROUND);
    r.editorMeasureLine = getLe32s(image + OFF_EDITOR_MEASURE_LINE);
    r.mainForeground = getLe32s(image + OFF_MAIN_FOREGROUND);
    r.mainBackground = getLe32s(image + OFF_MAIN_BACKGROUND);
    r.clickNote.store(getLe32(image + OFF_CLICK_NOTE));
    r.clickChannel.store(getLe32(image + OFF_CLICK_CHANNEL));
    r.clickDuration.store(getLe32(image + OFF_CLICK_DURATION));
    std::memcpy(r.reserved168, image + OFF_RESERVED_168, RESERVED_168_SIZE);
    r.jumboPos = decodeWindowPosition(image + OFF_JUMBO_POS);
    r.mainPos = decodeWindowPosition(image + OFF_MAIN_POS);
    r.editorPos = decodeWindowPosition(image + OFF_EDITOR_POS);
    std::memcpy(r.fontDialog, image + OFF_FONT_DIALOG, FONT_DIALOG_SIZE);
    std::memcpy(r.fontMetrics, image + OFF_FONT_METRICS, FONT_METRICS_SIZE);
    r.signature = getLe32(image + OFF_SIGNATURE);
}

// Goes through an image, so exactly the fields that the encoder and decoder handle are carried
// over. The atomic fields are loaded and stored one at a time.
void copySettings(const SettingsRecord& from, SettingsRecord& to) {
    uint8_t image[SETTINGS_SIZE];
    encodeSettings(from, image);
    decodeSettings(image, to);
}

// The defaults are whatever a newly constructed record holds.
void defaultSettings(SettingsRecord& record) {
    const SettingsRecord defaults;
    copySettings(defaults, record);
}

bool repairTrackSizes(SettingsRecord& record) {
    bool repaired = false;
    for (int32_t& size : record.trackSize) {
        // A size that validTrackSize returns unchanged is acceptable; any other is replaced by
        // what it returns. The result tells whether the record now differs from what was loaded.
        if (validTrackSize(size) != size) {
            size = validTrackSize(size);
            repaired = true;
        }
    }
    return repaired;
}

// The attributes lie inside the raw font dialog block, so the offset is taken relative to that
// block's start. The face name begins at 8 and the next field at 40, which leaves it 32 bytes.
FontAttributes fontAttributes(const SettingsRecord& record) {
    const uint8_t* p = record.fontDialog + (OFF_FONT_ATTRIBUTES - OFF_FONT_DIALOG);
    FontAttributes a;
    a.recordLength = getLe16(p + 0);
    a.selection = getLe16(p + 2);
    a.match = getLe32(p + 4);
    std::memcpy(a.faceName, p + 8, sizeof a.faceName);
    a.registry = getLe16(p + 40);
    a.codePage = getLe16(p + 42);
    a.maxBaselineExt = getLe32s(p + 44);
    a.averageCharWidth = getLe32s(p + 48);
    a.type = getLe16(p + 52);
    a.fontUse = getLe16(p + 54);
    return a;
}

// Overwrites only the attributes' bytes at the offsets fontAttributes reads; the rest of the
// dialog block stays. The file changes only at the next save.
void setFontAttributes(SettingsRecord& record, const FontAttributes& a) {
    uint8_t* p = record.fontDialog + (OFF_FONT_ATTRIBUTES - OFF_FONT_DIALOG);
    putLe16(p + 0, a.recordLength);
    putLe16(p + 2, a.selection);
    putLe32(p + 4, a.match);
    std::memcpy(p + 8, a.faceName, sizeof a.faceName);
    putLe16(p + 40, a.registry);
    putLe16(p + 42, a.codePage);
    putLe32(p + 44, static_cast<uint32_t>(a.maxBaselineExt));
    putLe32(p + 48, static_cast<uint32_t>(a.averageCharWidth));
    putLe16(p + 52, a.type);
    putLe16(p + 54, a.fontUse);
}

namespace {

// Writes all of image at offset 0 and forces it to the disk; 0 or errno.
int writeImage(int fd, const uint8_t* image) {
    size_t done = 0;
    while (done < SETTINGS_SIZE) {
        // A write may take fewer bytes than asked, so each pass continues at the count already
        // done. An interrupted call is simply repeated.
        const ssize_t n = pwrite(fd, image + done, SETTINGS_SIZE - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno and would repeat forever, so it is reported as EIO.
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return fdatasync(fd) == 0 ? 0 : errno;
}

// Creates path holding the record's image, never leaving a partial file under that name.
// 0, EEXIST when another process created it first, or errno.
int createSettingsFile(const char* path, const SettingsRecord& record) {
    // The temporary file sits beside the final one because a hard link cannot cross file systems.
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return errno;
    uint8_t image[SETTINGS_SIZE];
    encodeSettings(record, image);
    int rc = writeImage(fd, image);
    // mkstemp creates the file for its owner alone; this lets others read it too.
    if (rc == 0 && fchmod(fd, 0644) != 0) rc = errno;
    close(fd);
    // link fails with EEXIST when the name is already taken, where a rename would replace the file
    // another process has just created.
    if (rc == 0 && link(temp.c_str(), path) != 0) rc = errno;
    // Removes the temporary name on success and failure alike; after a successful link the data
    // lives on under path.
    unlink(temp.c_str());
    return rc;
}

// Turns errno into the system codes the user sees after RC: a read-only file system (EROFS) gives
// 5. Errors not listed give 110, even when they come from a write.
int systemCode(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return 3;  // path not found
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return 5;  // access denied
        case ENOSPC:
            return 112;  // disk full
        default:
            return 110;  // open failed
    }
}

}  // namespace

int openSettings(const char* path, SettingsRecord& record, int* systemRc) {
    if (systemRc) *systemRc = 0;
    // An earlier file is closed first, so a failed open leaves settingsFd at -1 and a later save
    // returns 6.
    closeSettings();
    bool created = false;
    // Opened for writing too, because saveSettings reuses this descriptor. O_NOFOLLOW makes the
    // open fail when path itself is a symbolic link.
    int fd = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        record.signature = SETTINGS_SIGNATURE;
        const int rc = createSettingsFile(path, record);
        // EEXIST is no failure: another process created the file in between, so created stays
        // false and its contents are read like any existing file.
        if (rc != 0 && rc != EEXIST) {
            if (systemRc) *systemRc = systemCode(rc);
            return SETTINGS_OPEN_FAILED;
        }
        created = rc == 0;
        fd = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        if (systemRc) *systemRc = systemCode(errno);
        return SETTINGS_OPEN_FAILED;
    }
    struct stat st{};
    // Only a regular file is accepted; a device or pipe under this name is closed again and
    // reported as access denied.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (systemRc) *systemRc = 5;
        return SETTINGS_OPEN_FAILED;
    }
    // From here the descriptor stays open, even if the contents turn out invalid, until
    // closeSettings or the next openSettings.
    settingsFd = fd;
    if (created) return SETTINGS_CREATED;
    // Bytes the file lacks keep the record's values; the signature is the last field.
    uint8_t image[SETTINGS_SIZE];
    encodeSettings(record, image);
    size_t got = 0;
    while (got < SETTINGS_SIZE) {
        const ssize_t n = pread(fd, image + got, SETTINGS_SIZE - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file; the missing bytes then make the
        // result SETTINGS_INVALID.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // A short file lacks its signature, whatever the record held there.
    if (got < SETTINGS_SIZE || getLe32(image + OFF_SIGNATURE) != SETTINGS_SIGNATURE) return SETTINGS_INVALID;
    // Reached only after both checks, so a rejected file puts none of its values into the record.
    decodeSettings(image, record);
    repairTrackSizes(record);
    return SETTINGS_LOADED;
}

std::string settingsFailureText(int result, int systemRc) {
    if (result == SETTINGS_INVALID) return "Invalid VRLNPM.INI file; erase it and restart";
    if (result == SETTINGS_OPEN_FAILED) {
        char text[64];
        // The fixed text has 32 characters and a 32-bit number at most 11, so 64 bytes suffice.
        std::snprintf(text, sizeof text, "DosOpen error on VRLNPM.INI  RC:%d", systemRc);
        return text;
    }
    // Loaded and created are no failures and give an empty text.
    return {};
}

// Rewrites the whole image in place and waits until it is on the disk. Returns 0 or a system code;
// a negative descriptor gives 6 without any write.
int saveSettingsTo(int fd, const SettingsRecord& record) {
    if (fd < 0) return 6;  // invalid handle
    uint8_t image[SETTINGS_SIZE];
    encodeSettings(record, image);
    const int rc = writeImage(fd, image);
    return rc == 0 ? 0 : systemCode(rc);
}

int saveSettings() { return saveSettingsTo(settingsFd, settings); }

void closeSettings() {
    if (settingsFd >= 0) close(settingsFd);
    // Back to -1, so a second call does nothing and cannot close a descriptor number reused
    // elsewhere.
    settingsFd = -1;
}

}  // namespace vrl

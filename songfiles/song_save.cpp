#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

#include "sequencer/song_image.h"
#include "sequencer/song_values.h"
#include "sequencer/track_names.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "songfiles/song_file.h"
#include "songfiles/song_io.h"
#include "songfiles/song_sink.h"

namespace vrl {

namespace {

// Gives the current name the extension of the save format: cut at its last "." and append
// ".VR" or ".MID" (an extension already right in another letter case, or ".midi", is kept). The file is written
// under the whole name; only the shown name in fileName is shortened before the extension.
void applyExtension(bool midi) {
    const char* ext = midi ? ".MID" : ".VR";
    const size_t extLength = std::strlen(ext);
    std::string& path = songFile.path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    std::string suffix = dot == std::string::npos ? "" : base.substr(dot);
    if (strcasecmp(suffix.c_str(), ext) != 0 && !(midi && strcasecmp(suffix.c_str(), ".MIDI") == 0)) suffix = ext;
    const size_t room = FILE_NAME_SIZE - 1 - extLength;
    const std::string shortName = stem.substr(0, room) + suffix;
    path = dir + stem + suffix;
    std::snprintf(songFile.fileName, sizeof songFile.fileName, "%s", shortName.c_str());
}

void writeError(SongFileSink& sink, int rc) {
    sinkMessage(sink, 'E', "%.12s cannot be written  RC:%d", songFile.fileName, rc);
}

// Writes all of bytes to fd; 0 or the error number.
int writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr size_t TEMP_TAIL = 6;  // ".NAME.XXXXXX"

bool isTemporaryOf(const char* entry, const std::string& base) {
    const size_t n = std::strlen(entry);
    return n == base.size() + 2 + TEMP_TAIL && entry[0] == '.' &&
           base.compare(0, base.size(), entry + 1, base.size()) == 0 && entry[base.size() + 1] == '.';
}

// Removes what saves of `base` in dir left behind when they were killed: temporaries of ours that no
// save holds (a save keeps its temporary locked while it writes).
void removeStaleTemporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        if (!isTemporaryOf(e->d_name, base)) continue;
        const std::string name = dir + e->d_name;
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(name.c_str());
        }
        ::close(fd);
    }
    ::closedir(d);
}

// A name ".BASE.XXXXXX" beside the target for a temporary.
std::string temporaryName(const std::string& dir, const std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::string name = dir + "." + base + "." + std::string(TEMP_TAIL, 'X');
    for (size_t i = name.size() - TEMP_TAIL; i < name.size(); ++i) name[i] = letters[random() % (sizeof letters - 1)];
    return name;
}

// The new file while it is written: unnamed where the file system allows it, so that a crash leaves
// nothing behind; else a locked ".BASE.XXXXXX" beside the target, which the next save of that name
// removes if the writer was killed.
struct NewFile {
    int fd = -1;
    bool unnamed = false;
    std::string name;  // the temporary's name while it has one

    int open(const std::string& dir, const std::string& base) {
        fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        unnamed = fd >= 0;
        if (!unnamed) {
            std::string t = temporaryName(dir, base);
            std::vector<char> templ(t.begin(), t.end() - TEMP_TAIL);
            templ.insert(templ.end(), TEMP_TAIL, 'X');
            templ.push_back('\0');
            fd = ::mkstemp(templ.data());
            if (fd < 0) return errno;
            name = templ.data();
        }
        (void)::flock(fd, LOCK_EX);
        return 0;
    }

    // Gives the finished file the name `path`, replacing what is there in one step; 0 or an errno.
    int place(const std::string& path, const std::string& dir, const std::string& base) {
        if (unnamed) {
            char self[32];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
            if (errno != EEXIST) return errno;
            // An old file is replaced by a rename: the new one gets a name of its own first.
            for (int tries = 0; name.empty() && tries < 100; ++tries) {
                std::string t = temporaryName(dir, base);
                if (::linkat(AT_FDCWD, self, AT_FDCWD, t.c_str(), AT_SYMLINK_FOLLOW) == 0) name = t;
                else if (errno != EEXIST) return errno;
            }
            if (name.empty()) return EEXIST;
        }
        if (::rename(name.c_str(), path.c_str()) != 0) return errno;
        name.clear();
        return 0;
    }

    // Closes the file and removes its temporary name, if it still has one.
    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!name.empty()) ::unlink(name.c_str());
        name.clear();
    }
};

}  // namespace

void buildNativeImage(std::vector<uint8_t>& out) {
    out.assign(SONG_IMAGE_SIZE, 0);
    songReserved.signature = SONG_SIGNATURE;
    SongHeader header;
    readSongHeader(header);
    encodeSongImage(header, songReserved, out.data());
    for (int t = 0; t < TRACK_COUNT; ++t) {
        const int32_t used = song.usedLength[t];
        if (used > 0 && tracks.buffer[t] != nullptr) out.insert(out.end(), tracks.buffer[t], tracks.buffer[t] + used);
    }
}

int saveSong(SongFileSink& sink) {
    if (isBusy() != 0) return SONG_FAILED;
    (void)takePlayedNames();  // names that play gave are saved with the song
    applyExtension(songFile.saveAsMidi);
    // A name that is a symbolic link saves into the file it names (the link stays a link).
    std::string path = songFile.path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }

    // The song is written to a new file beside the old one, which it replaces only when complete.
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {  // a folder or a device is never replaced
        writeError(sink, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        return SONG_FAILED;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    removeStaleTemporaries(dir, base);
    NewFile file;
    if (const int err = file.open(dir, base); err != 0) {
        sinkMessage(sink, 'E', "DosOpen error - Return Code:%d", err);
        return SONG_FAILED;
    }
    char question[32];
    std::snprintf(question, sizeof question, "Replace %.12s?", songFile.fileName);
    if (existed && !sink.confirmReplace(question)) {
        file.discard();
        return SONG_DECLINED;
    }

    sink.busy(true);
    struct ArrowAtEnd {
        SongFileSink& sink;
        ~ArrowAtEnd() { sink.busy(false); }
    } arrowAtEnd{sink};
    std::vector<uint8_t> image;
    if (songFile.saveAsMidi) {
        if (buildMidiImage(image, sink) != 0) {
            file.discard();
            return SONG_FAILED;
        }
    } else {
        buildNativeImage(image);
    }
    int rc = writeAll(file.fd, image);
    if (rc == 0 && ::fchmod(file.fd, existed ? (old.st_mode & 07777) : newFileMode()) != 0) rc = errno;
    if (rc == 0 && ::fsync(file.fd) != 0) rc = errno;
    if (rc == 0) rc = file.place(path, dir, base);
    if (rc == 0) {
        const int closed = ::close(file.fd);
        file.fd = -1;
        if (closed != 0) rc = errno;
    }
    if (rc != 0) {
        file.discard();
        writeError(sink, rc);
        return SONG_FAILED;
    }
    songModified.store(false);
    return existed ? SONG_REPLACED : SONG_OK;
}

}  // namespace vrl

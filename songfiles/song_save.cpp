#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "sequencer/song_image.h"
#include "sequencer/track_store.h"
#include "sequencer/transport.h"
#include "songfiles/song_file.h"
#include "songfiles/song_io.h"
#include "songfiles/song_sink.h"

namespace vrl {

namespace {

// Gives the current name the extension of the save format: cut at its last "." and append
// ".VR" or ".MID" (an extension already right in another letter case is kept). A name too long
// for fileName is shortened before the extension; a path in another folder keeps its full name.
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
    if (strcasecmp(suffix.c_str(), ext) != 0) suffix = ext;
    const size_t room = FILE_NAME_SIZE - 1 - extLength;
    const std::string shortName = stem.substr(0, room) + suffix;
    path = dir.empty() ? shortName : dir + stem + suffix;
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
    const std::string temp = dir + "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        sinkMessage(sink, 'E', "DosOpen error - Return Code:%d", errno);
        return SONG_FAILED;
    }
    auto discard = [&] {
        ::close(fd);
        ::unlink(name.data());
    };
    char question[32];
    std::snprintf(question, sizeof question, "Replace %.12s?", songFile.fileName);
    if (existed && !sink.confirmReplace(question)) {
        discard();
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
            discard();
            return SONG_FAILED;
        }
    } else {
        buildNativeImage(image);
    }
    int rc = writeAll(fd, image);
    if (rc == 0 && ::fchmod(fd, existed ? (old.st_mode & 07777) : newFileMode()) != 0) rc = errno;
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
    if (rc != 0) {
        discard();
        writeError(sink, rc);
        return SONG_FAILED;
    }
    if (::close(fd) != 0) {
        rc = errno;
        ::unlink(name.data());
        writeError(sink, rc);
        return SONG_FAILED;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        rc = errno;
        ::unlink(name.data());
        writeError(sink, rc);
        return SONG_FAILED;
    }
    songModified.store(false);
    return existed ? SONG_REPLACED : SONG_OK;
}

}  // namespace vrl

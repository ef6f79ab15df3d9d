/*
 * Turns a device name into a Device holding a connected driver socket, an open regular file or
 * just the timer kind, and serves the timer's requests. A driver open without a given path runs
 * from openDevice through driverSocketPath and runtimeDirectory to connectSocket, which checks the
 * peer before it hands out the descriptor. Failures come back as DEVICE_ codes, with errno
 * translated by codeFor. Nothing is kept between calls, so the caller owns the descriptor until
 * closeDevice.
 */
#include "platform/device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/timer.h"

namespace vrl {

namespace {

int codeFor(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ECONNREFUSED:
            return DEVICE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return DEVICE_ACCESS_DENIED;
        // Comes from the non-blocking flock in openDevice when another open of the file holds the
        // lock.
        case EWOULDBLOCK:
            return DEVICE_SHARING_VIOLATION;
        default:
            return DEVICE_OPEN_FAILED;
    }
}

// A directory that only its owner, the current user, may enter.
bool privateDirectory(const std::string& path) {
    struct stat st{};
    // lstat does not follow a symbolic link, so a link to a private directory is refused too.
    if (lstat(path.c_str(), &st) != 0) return false;
    // Any group or other bit refuses the directory: 0755 & 077 leaves 055, while 0700 & 077 leaves
    // 0.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

int runtimeDirectory(std::string& directory) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        directory = xdg;
        // A refused XDG directory is an error, with no fallback to /tmp; only an unset or relative
        // value leads there.
        return privateDirectory(directory) ? DEVICE_OK : DEVICE_ACCESS_DENIED;
    }
    directory = "/tmp/vorlane-" + std::to_string(geteuid());
    // EEXIST is accepted because the check below decides whether the existing directory will do.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return codeFor(errno);
    return privateDirectory(directory) ? DEVICE_OK : DEVICE_ACCESS_DENIED;
}

std::string driverSocketPath() {
    std::string dir;
    if (runtimeDirectory(dir) != DEVICE_OK) return {};
    return dir + "/VORLANE$";
}

int connectSocket(const std::string& path, int* error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a length equal to the array is already too
    // long.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        if (error) *error = DEVICE_NOT_FOUND;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = DEVICE_OPEN_FAILED;
        return -1;
    }
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close may change errno.
        const int err = errno;
        close(fd);
        if (error) *error = codeFor(err);
        return -1;
    }
    if (!peerIsOwnUser(fd)) {
        close(fd);
        if (error) *error = DEVICE_ACCESS_DENIED;
        return -1;
    }
    if (error) *error = DEVICE_OK;
    return fd;
}

bool peerIsOwnUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == geteuid();
}

int openDevice(const char* name, bool exclusive, Device& device, const std::string& socketPath) {
    // Overwrites the old value without closing its descriptor, so an open Device must go through
    // closeDevice first.
    device = Device{};
    if (name == nullptr || name[0] == '\0') return DEVICE_NOT_FOUND;
    if (std::strcmp(name, "TIMER0$") == 0) {
        device.kind = DeviceKind::Timer;
        return DEVICE_OK;
    }
    if (std::strcmp(name, "VORLANE$") == 0) {
        int error = DEVICE_OK;
        const int fd = connectSocket(socketPath.empty() ? driverSocketPath() : socketPath, &error);
        if (fd < 0) return error;
        device.kind = DeviceKind::Driver;
        device.fd = fd;
        return DEVICE_OK;
    }
    const int fd = open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return codeFor(errno);
    // Checked on the open descriptor, not the name, so the file tested is the file used.
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DEVICE_ACCESS_DENIED;
    }
    if (exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        return codeFor(err);
    }
    device.kind = DeviceKind::File;
    device.fd = fd;
    return DEVICE_OK;
}

void closeDevice(Device& device) {
    if (device.fd >= 0) close(device.fd);
    // Back to fd -1, so a second close does nothing.
    device = Device{};
}

int timerRequest(const Device& timer, uint8_t function, uint32_t parameter, uint32_t* value) {
    if (timer.kind != DeviceKind::Timer) return DEVICE_OPEN_FAILED;
    switch (function) {
        case TIMER_SET_RESOLUTION:
            // The resolution is only checked for being at least 1; nothing is stored.
            return parameter >= 1 ? DEVICE_OK : DEVICE_OPEN_FAILED;
        case TIMER_GET_COUNTER:
            if (value) *value = timerCounter();
            return DEVICE_OK;
        case TIMER_WAIT:
            sleepMilliseconds(parameter);
            return DEVICE_OK;
        default:
            return DEVICE_OPEN_FAILED;
    }
}

}  // namespace vrl

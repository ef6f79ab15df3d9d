/*
 * Holds an exclusive flock for as long as the descriptor in InstanceLock stays open, so releasing
 * the lock is just closing it.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device.h"

namespace vrl {

int acquireInstanceLock(InstanceLock& lock, const std::string& name, const std::string& directory) {
    std::string dir = directory;
    if (dir.empty() && runtimeDirectory(dir) != DEVICE_OK) return INSTANCE_NO_FILE;
    const std::string path = dir + "/" + name + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return INSTANCE_NO_FILE;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? INSTANCE_ACTIVE : INSTANCE_NO_FILE;
    }
    lock.fd = fd;
    return INSTANCE_OK;
}

void releaseInstanceLock(InstanceLock& lock) {
    // The file itself stays: if it were removed, one process could hold the old file while another
    // locked a new one.
    if (lock.fd >= 0) close(lock.fd);
    lock.fd = -1;
}

}  // namespace vrl

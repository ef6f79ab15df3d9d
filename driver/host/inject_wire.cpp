/*
 * Feeds bytes written to a named pipe into a MidiInSink from a thread of its own. open() makes or
 * checks the pipe, opens it and creates an eventfd, and only then starts run(), which polls both
 * descriptors. close() writes to the eventfd to wake that thread, joins it and only then closes
 * the descriptors, so the thread does not see them change.
 */
#include "driver/host/inject_wire.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrl {

InjectWire::~InjectWire() { close(); }

int32_t InjectWire::open(const std::string& path, MidiInSink& sink) {
    path_ = path;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        if (mkfifo(path.c_str(), 0600) != 0) return errno;
        created_ = true;
    } else if (!S_ISFIFO(st.st_mode)) {
        return ENOTSUP;
    }
    // Read and write: the pipe never reports end of file when a writer goes away.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        int e = errno;
        if (created_) unlink(path.c_str());
        created_ = false;
        return e;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        int e = errno;
        close();
        return e;
    }
    sink_ = &sink;
    thread_ = std::thread([this] { run(); });
    return 0;
}

void InjectWire::run() {
    uint8_t buffer[4096];
    while (true) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        // The descriptor is non-blocking, so a read that finds nothing fails with EAGAIN and the
        // loop polls again.
        ssize_t n = read(fd_, buffer, sizeof(buffer));
        if (n > 0) sink_->receive(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
}

void InjectWire::close() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof(one));
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    if (fd_ >= 0) ::close(fd_);
    // Resetting the fields makes a second close(), such as the destructor's, do nothing.
    stopFd_ = fd_ = -1;
    if (created_) unlink(path_.c_str());
    created_ = false;
}

}  // namespace vrl

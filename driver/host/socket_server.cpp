/*
 * Serves the driver's requests over a Unix socket. run() polls in one thread for a stop, ended
 * connections, new clients and hang-ups, and accept() gives each client it admits a thread in
 * serve(), which reads a frame, passes it to strategy() and writes the reply. The list of
 * connections belongs to run()'s thread, while the count per process is shared with the serving
 * threads under lock_. A serving thread marks itself finished and wakes run() through eventFd_,
 * which then joins it and closes its descriptor. listen() must have succeeded before run() is
 * called.
 */
#include "driver/host/socket_server.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "devproto/frame.h"
#include "platform/thread.h"

namespace vrl {

namespace {

// A connection's incoming bytes: each recv takes whatever has arrived, so a request's header and
// its data block usually come in one system call.
struct FrameReader {
    // Room for a header and the longest data block a 16-bit length can give, 65535 bytes; the 4096
    // on top take the start of requests that follow. fill() relies on n not being larger than
    // this.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(REQUEST_HEADER_SIZE + 65535 + 4096);
    size_t start = 0;
    size_t end = 0;
};

// Makes at least n bytes available at reader.start; false when the peer went away first.
bool fill(int fd, FrameReader& reader, size_t n) {
    if (reader.end - reader.start >= n) return true;
    // Unread bytes move to the front only when the space from start on cannot hold n. A pointer
    // into the buffer from before a fill() may therefore be stale after it.
    if (reader.bytes.size() - reader.start < n) {
        std::memmove(reader.bytes.data(), reader.bytes.data() + reader.start, reader.end - reader.start);
        reader.end -= reader.start;
        reader.start = 0;
    }
    while (reader.end - reader.start < n) {
        ssize_t r = ::recv(fd, reader.bytes.data() + reader.end, reader.bytes.size() - reader.end, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        reader.end += static_cast<size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
        // whole driver.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero too, hence >= and the size() + 1 copied below.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A socket file outlives its process, so only a connect() that succeeds shows that a driver is
// there.
bool someoneListens(const sockaddr_un& addr) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return live;
}

}  // namespace

RequestPacket requestFromFrame(const RequestHeader& h, const uint8_t* data, uint16_t dataLength, Requester& requester,
                               uint8_t* transfer) {
    RequestPacket rq;
    rq.command = h.command;
    rq.requester = &requester;
    switch (h.command) {
    case REQ_READ:
        rq.transfer = transfer;
        rq.count = h.count;
        break;
    case REQ_IOCTL:
        rq.category = h.category;
        rq.function = h.function;
        rq.parameter = h.parameter;
        // A length over the limit is passed on as 0, not cut to the limit.
        rq.parameterLength = h.parameterLength <= MAX_PARAMETER_LENGTH ? h.parameterLength : 0;
        rq.data = data;
        rq.dataLength = dataLength;
        rq.transfer = transfer;  // a function's answer bytes, count set by the driver
        break;
    case REQ_OPEN:
    case REQ_CLOSE:
        break;
    default:
        rq.command = 0xFF;  // init and init complete belong to the driver process itself
        break;
    }
    return rq;
}

SocketServer::SocketServer(Driver& driver) : driver_(driver) {}

SocketServer::~SocketServer() {
    // The threads are joined before eventFd_ is closed, as each writes to it last. reap() only
    // waits and wakes no thread; the interrupts and shutdowns at the end of run() do that.
    reap(true);
    removeSocketFile();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (eventFd_ >= 0) ::close(eventFd_);
}

int32_t SocketServer::listen(const std::string& path, std::string& message) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) {
        message = "the socket path is empty or too long: " + path;
        return 1;
    }
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            message = path + " exists and is not a socket";
            return 1;
        }
        if (someoneListens(addr)) {
            message = "another driver is already serving " + path;
            return LISTEN_SERVED;
        }
        unlink(path.c_str());
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || eventFd_ < 0) {
        message = std::string("cannot make a socket: ") + std::strerror(errno);
        return 1;
    }
    // The socket is made under a name of its own and appears at path only once it listens, so that
    // a client that sees the file can connect.
    const std::string staging = path + ".new";
    sockaddr_un stagingAddr;
    // The longer name may not fit where path does: of the 108 bytes Linux gives sun_path, a path
    // of 105 characters needs 106, but 110 with ".new". The socket is then bound at path directly.
    const bool staged = fillAddress(staging, stagingAddr);
    if (struct stat left{}; staged && lstat(staging.c_str(), &left) == 0) {
        // A socket a driver of ours left behind is replaced; what belongs to someone else is not.
        if (left.st_uid != geteuid()) {
            message = staging + " belongs to another user; it is left alone (remove it, or give another --socket)";
            return 1;
        }
        if (!S_ISSOCK(left.st_mode)) {
            message = staging + " exists and is not a socket";
            return 1;
        }
        unlink(staging.c_str());
    }
    const std::string& bound = staged ? staging : path;
    // The mask makes bind() create the file with no access for group or others from the first
    // moment. It applies to the whole process, so it is put back at once, with bind()'s errno
    // saved before.
    mode_t old = umask(0177);
    int rc = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(staged ? &stagingAddr : &addr), sizeof(addr));
    int err = errno;
    umask(old);
    if (rc != 0) {
        message = "cannot make the socket " + path + ": " + std::strerror(err);
        return 1;
    }
    if (chmod(bound.c_str(), 0600) != 0 || ::listen(listenFd_, 16) != 0 ||
        (staged && rename(staging.c_str(), path.c_str()) != 0)) {
        message = "cannot listen on " + path + ": " + std::strerror(errno);
        unlink(bound.c_str());
        return 1;
    }
    path_ = path;
    if (lstat(path.c_str(), &st) != 0) {
        message = "cannot listen on " + path + ": " + std::strerror(errno);
        removeSocketFile();
        return 1;
    }
    // Device and inode identify the file made here, so that removeSocketFile() can tell it from
    // one another driver put at the same path later.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return 0;
}

void SocketServer::removeSocketFile() {
    struct stat st{};
    // Only our own socket file: another driver may have taken the path since.
    if (!path_.empty() && lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        (inode_ == 0 || (st.st_dev == device_ && st.st_ino == inode_))) {
        unlink(path_.c_str());
    }
    // An empty path_ makes a second call do nothing; both run() and the destructor call this.
    path_.clear();
}

void SocketServer::run(int stopFd) {
    std::vector<pollfd> fds;
    std::vector<Connection*> watched;
    while (true) {
        fds.clear();
        watched.clear();
        // The order is fixed: entries 0 to 2 are stop, wake-up and listener, and watched[i]
        // belongs to fds[i + 3].
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({eventFd_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (auto& c : connections_) {
            if (!c->watched || c->finished.load()) continue;
            // Only a hang-up is asked for: the connection's own thread reads its requests.
            fds.push_back({c->fd, POLLRDHUP, 0});
            watched.push_back(c.get());
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (fds[1].revents != 0) {
            // Reading sets the event counter back to zero; without it poll() would return at once
            // on each pass.
            uint64_t n;
            (void)!read(eventFd_, &n, sizeof(n));
            reap(false);
            continue;  // the list changed: the watched pointers may be gone
        }
        // poll() keeps reporting a hang-up, so a connection leaves the watch at its first event
        // and the loop does not spin until its thread has ended.
        for (size_t i = 0; i < watched.size(); ++i) {
            if (fds[i + 3].revents == 0) continue;
            // The peer went away while a request may be blocked in the driver: end that block.
            watched[i]->watched = false;
            interruptRequester(driver_, watched[i]->requester);
        }
        if (fds[2].revents & POLLIN) accept();
    }
    ::close(listenFd_);
    listenFd_ = -1;
    removeSocketFile();
    // A thread may be blocked in the driver or in recv() or send(): the interrupt ends the first,
    // the shutdown the others. Without both, the join in reap(true) could wait forever.
    for (auto& c : connections_) {
        interruptRequester(driver_, c->requester);
        ::shutdown(c->fd, SHUT_RDWR);
    }
    reap(true);
}

void SocketServer::accept() {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof(cred);
    // Only processes of the driver's own effective user are served; others are closed without a
    // reply.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        ::close(fd);
        return;
    }
    {
        // One process cannot take every connection, and the owner is never locked out by others.
        const bool owner = isOwner(driver_, cred.pid);
        uint32_t live = liveConnections();
        // An evicted connection stops counting towards live at once, though its thread may still
        // be ending. Its process's entry in perProcess_ goes down only in connectionEnded().
        if (live >= MAX_CONNECTIONS && !owner && evictIdle()) --live;
        std::lock_guard<std::mutex> lk(lock_);
        auto it = perProcess_.find(cred.pid);
        const uint32_t own = it == perProcess_.end() ? 0 : it->second;
        const bool full = live >= MAX_CONNECTIONS && !owner;
        // The owner may go past MAX_CONNECTIONS, by at most MAX_PROCESS_CONNECTIONS in all, but
        // keeps to the limit per process like the rest.
        if (own >= MAX_PROCESS_CONNECTIONS || full || live >= MAX_CONNECTIONS + MAX_PROCESS_CONNECTIONS) {
            uint8_t refusal[REPLY_HEADER_SIZE];
            // The client gets a regular busy reply before the close. MSG_DONTWAIT keeps a client
            // that does not read from holding up run().
            encodeReply(ReplyHeader{ST_BUSY, 0}, refusal);
            (void)!::send(fd, refusal, sizeof refusal, MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(fd);
            return;
        }
        ++perProcess_[cred.pid];
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->pid = cred.pid;
    c->lastActiveMs = nowMs();
    c->requester.process = cred.pid;
    // The Connection is on the heap, so raw stays valid when the list grows. Its thread starts
    // last, once the fields it reads are set.
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    raw->thread = std::thread([this, raw] { serve(*raw); });
}

uint32_t SocketServer::liveConnections() const {
    uint32_t n = 0;
    for (const auto& c : connections_) n += !c->evicted && !c->finished.load();
    return n;
}

bool SocketServer::evictIdle() {
    Connection* oldest = nullptr;
    const int64_t now = nowMs();
    for (auto& c : connections_) {
        // A request blocked in the driver for long is not idleness: inRequest stays set until its
        // reply is written.
        if (c->evicted || c->finished.load() || c->inRequest.load()) continue;
        if (now - c->lastActiveMs.load() < IDLE_CONNECTION_MS || isOwner(driver_, c->pid)) continue;
        if (oldest == nullptr || c->lastActiveMs.load() < oldest->lastActiveMs.load()) oldest = c.get();
    }
    if (oldest == nullptr) return false;
    // Its thread sees the end of the stream and ends the connection as a hang-up would.
    oldest->evicted = true;
    ::shutdown(oldest->fd, SHUT_RDWR);
    return true;
}

void SocketServer::reap(bool all) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& c = **it;
        if (!all && !c.finished.load()) {
            ++it;
            continue;
        }
        // Join comes before close, so that the descriptor's number cannot be reused while the
        // thread still works with it.
        if (c.thread.joinable()) c.thread.join();
        ::close(c.fd);
        it = connections_.erase(it);
    }
}

// One connection's requests, strictly one after the other.
void SocketServer::serve(Connection& c) {
    (void)setCurrentThreadPriority(PRIORITY_TIME_CRITICAL, 7);
    FrameReader in;
    // The reply header and, for a read, its bytes go out in one send.
    uint8_t reply[REPLY_HEADER_SIZE + MAX_ANSWER];
    // Answer bytes are written straight behind the place of the header, so the reply needs no
    // copying.
    uint8_t* const transfer = reply + REPLY_HEADER_SIZE;
    while (fill(c.fd, in, REQUEST_HEADER_SIZE)) {
        c.inRequest = true;
        c.lastActiveMs = nowMs();
        RequestHeader h = decodeRequest(in.bytes.data() + in.start);
        uint16_t dataLength = requestDataLength(h);
        if (!fill(c.fd, in, size_t{REQUEST_HEADER_SIZE} + dataLength)) break;
        // data points into the reader's buffer and holds only until the next fill(), which comes
        // after strategy() has returned and the reply is out.
        const uint8_t* data = in.bytes.data() + in.start + REQUEST_HEADER_SIZE;
        in.start += size_t{REQUEST_HEADER_SIZE} + dataLength;
        RequestPacket rq = requestFromFrame(h, data, dataLength, c.requester, transfer);
        strategy(driver_, rq);

        // With nothing left over, the next request starts at the front and the memmove in fill()
        // is rarely needed. Bytes of a following request stay where they are.
        if (in.start == in.end) in.start = in.end = 0;
        ReplyHeader rh;
        rh.status = rq.status;
        // Other commands, also those turned into 0xFF, answer with the header alone.
        rh.count = rq.command == REQ_READ || rq.command == REQ_IOCTL ? rq.count : 0;
        encodeReply(rh, reply);
        if (!writeAll(c.fd, reply, size_t{REPLY_HEADER_SIZE} + rh.count)) break;
        c.lastActiveMs = nowMs();
        c.inRequest = false;
    }
    connectionEnded(c);
    // finished is set before the wake-up: the other way round, run() could use up the event, find
    // the thread unfinished and leave it unjoined until some later event.
    c.finished.store(true);
    uint64_t one = 1;
    (void)!write(eventFd_, &one, sizeof(one));
}

// The owner's last connection closes the device.
void SocketServer::connectionEnded(Connection& c) {
    bool last;
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = perProcess_.find(c.pid);
        // With two connections the count goes from 2 to 1 and the device stays open; the next end
        // takes it to 0 and the entry is erased.
        last = it == perProcess_.end() || --it->second == 0;
        if (last && it != perProcess_.end()) perProcess_.erase(it);
    }
    if (!last || !isOwner(driver_, c.pid)) return;
    // The close is an ordinary request under the same process number, with a requester of its own,
    // made after lock_ is released.
    Requester closer;
    closer.process = c.pid;
    RequestPacket rq;
    rq.command = REQ_CLOSE;
    rq.requester = &closer;
    strategy(driver_, rq);
}

}  // namespace vrl

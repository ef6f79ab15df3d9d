// A driver of before the ports functions, played by a socket of the test's own: an open is done,
// every other request is answered as an unknown function, as such a driver answers the new ones.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devproto/frame.h"
#include "devproto/protocol.h"

namespace vrl::test {

class OlderDriver {
public:
    explicit OlderDriver(const std::string& path) : path_(path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener_, 4) == 0;
        if (listening_) thread_ = std::thread([this] { serve(); });
    }
    ~OlderDriver() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : connections_) t.join();
        for (int fd : fds_) ::close(fd);
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    OlderDriver(const OlderDriver&) = delete;
    OlderDriver& operator=(const OlderDriver&) = delete;
    bool listening() const { return listening_; }

private:
    static bool readAll(int fd, uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    // A thread per connection, each request answered in turn; the connections end with the test's.
    void serve() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            fds_.push_back(fd);
            connections_.emplace_back([fd] { answer(fd); });
        }
    }
    static void answer(int fd) {
        {
            uint8_t head[REQUEST_HEADER_SIZE];
            while (readAll(fd, head, sizeof head)) {
                const RequestHeader h = decodeRequest(head);
                std::string data(requestDataLength(h), '\0');
                if (!data.empty() && !readAll(fd, reinterpret_cast<uint8_t*>(data.data()), data.size())) break;
                uint8_t reply[REPLY_HEADER_SIZE];
                encodeReply(ReplyHeader{h.command == REQ_OPEN ? ST_DONE : ST_BAD_FUNCTION, 0}, reply);
                if (::send(fd, reply, sizeof reply, MSG_NOSIGNAL) != ssize_t(sizeof reply)) break;
            }
        }
    }

    std::string path_;
    int listener_ = -1;
    bool listening_ = false;
    std::thread thread_;
    std::vector<std::thread> connections_;  // the accepting thread's, with their sockets
    std::vector<int> fds_;
};

}  // namespace vrl::test

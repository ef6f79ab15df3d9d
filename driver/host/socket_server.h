// The driver socket: one thread and one sequential channel per connection, peers checked with
// SO_PEERCRED, the close performed when the owner's last connection goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

#include "devproto/frame.h"
#include "driver/driver.h"

namespace vrl {

constexpr uint32_t MAX_CONNECTIONS = 64;              // of all processes together
constexpr uint32_t MAX_PROCESS_CONNECTIONS = 24;      // of one process (the program uses one per thread)
constexpr int32_t LISTEN_SERVED = 2;                   // another driver serves the path
// With every connection taken, one of another process than the owner's that has been idle this long
// is closed to let a new one in.
constexpr int64_t IDLE_CONNECTION_MS = 2000;

// The request packet of one frame: header h, its dataLength data bytes, the reader's room for
// MAX_READ bytes. The header's parameter block is referred to, not copied: h outlives the request.
RequestPacket requestFromFrame(const RequestHeader& h, const uint8_t* data, uint16_t dataLength, Requester& requester,
                               uint8_t* transfer);

class SocketServer {
public:
    explicit SocketServer(Driver& driver);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Creates the socket file at path, mode 0600; 0, or 1 with a message. A live driver on the
    // path is left alone (LISTEN_SERVED); a stale socket file is replaced; anything else at the
    // path is refused. Connections wait from here until run(); the destructor removes the file.
    [[nodiscard]] int32_t listen(const std::string& path, std::string& message);
    // Serves until stopFd becomes readable (a signalfd for SIGTERM and SIGINT), then ends every
    // connection (the device is closed with the owner's last one) and removes the socket file.
    void run(int stopFd);

private:
    struct Connection {
        int fd = -1;
        int32_t pid = 0;
        Requester requester;
        std::thread thread;
        std::atomic<bool> finished{false};
        std::atomic<bool> inRequest{false};
        std::atomic<int64_t> lastActiveMs{0};  // when its last request came or ended
        bool watched = true;
        bool evicted = false;
    };

    void serve(Connection& c);
    void connectionEnded(Connection& c);
    void accept();
    // Closes the longest idle connection that may go; false when there is none.
    bool evictIdle();
    uint32_t liveConnections() const;
    void reap(bool all);
    void removeSocketFile();

    Driver& driver_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int listenFd_ = -1;
    int eventFd_ = -1;
    std::mutex lock_;
    std::list<std::unique_ptr<Connection>> connections_;  // touched by the serving thread only
    std::map<int32_t, uint32_t> perProcess_;              // guarded by lock_
};

}  // namespace vrl

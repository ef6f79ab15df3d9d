/*
 * Turns driver calls into request frames on a Unix stream socket and blocks for the reply. The
 * small calls fill a header or parameter packet and go through ioctlRequest or straight to
 * deviceRequest, which writes the frame, reads the reply header and then its data. The code keeps
 * no state besides the caller's descriptor, so two threads sharing one would mix their frames and
 * replies. A stream has no message borders: every reply must be read to its last byte before the
 * next request.
 */
#include "devproto/client.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/byte_order.h"
#include "platform/device.h"

namespace vrl {

namespace {

// Writes a frame's header and data in one call where the socket takes them whole.
int32_t writeFrame(int32_t fd, const uint8_t* head, size_t headLength, const uint8_t* data, size_t dataLength) {
    // The casts only satisfy iovec, which has no const form; sendmsg reads from the buffers.
    iovec parts[2] = {{const_cast<uint8_t*>(head), headLength}, {const_cast<uint8_t*>(data), dataLength}};
    int first = 0;
    const int count = dataLength > 0 ? 2 : 1;
    while (first < count) {
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = static_cast<size_t>(count - first);
        // MSG_NOSIGNAL makes a closed peer show up as -EPIPE, which deviceRequest handles, instead
        // of a SIGPIPE that would end the process.
        ssize_t w = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        // The socket may take only part of the frame. With a 24-byte header, 10 data bytes and w =
        // 30, the header is skipped, done falls to 6, and the data part resumes at its byte 6 with
        // 4 left.
        size_t done = static_cast<size_t>(w);
        while (first < count && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (first < count) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return 0;
}

// Returns 0 only once all n bytes are in, since recv may deliver fewer; n = 0 succeeds without
// touching p.
int32_t readAll(int32_t fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        // An orderly close sets no errno, so it gets a code of its own; without this the loop
        // would spin on a closed peer.
        if (r == 0) return -ECONNRESET;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return 0;
}

}  // namespace

int32_t deviceConnect(const char* path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    size_t len = std::strlen(path);
    // The path needs room for its terminating zero, hence >= and not >. An empty path is refused
    // with the same code.
    if (len == 0 || len >= sizeof(addr.sun_path)) return -ENAMETOOLONG;
    std::memcpy(addr.sun_path, path, len + 1);
    int32_t fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (errno == EINTR) continue;
        // Taken before close, which may overwrite errno.
        int32_t e = -errno;
        ::close(fd);
        return e;
    }
    // Nothing goes to a server of another user (a socket path planted or linked by someone else).
    if (!peerIsOwnUser(fd)) {
        ::close(fd);
        return -EPERM;
    }
    return fd;
}

// A negative descriptor is ignored, so the result of a failed deviceConnect may be passed here.
void deviceDisconnect(int32_t fd) {
    if (fd >= 0) ::close(fd);
}

// A nonzero error means the exchange failed; a refusal by the driver comes back as error 0 with
// its status word. dataLength must match what the header announces, or the two sides lose step.
DeviceResult deviceRequest(int32_t fd, const RequestHeader& header, const uint8_t* data, uint16_t dataLength,
                           uint8_t* reply, uint16_t replyCapacity) {
    DeviceResult result;
    uint8_t head[REQUEST_HEADER_SIZE];
    encodeRequest(header, head);
    result.error = writeFrame(fd, head, sizeof(head), data, dataLength);
    uint8_t rhead[REPLY_HEADER_SIZE];
    if (result.error != 0) {
        // A refused connection is closed with its answer waiting: that answer is the reply.
        if ((result.error == -EPIPE || result.error == -ECONNRESET) && readAll(fd, rhead, sizeof(rhead)) == 0) {
            result.error = 0;
            result.status = decodeReply(rhead).status;
        }
        return result;
    }
    result.error = readAll(fd, rhead, sizeof(rhead));
    if (result.error != 0) return result;
    ReplyHeader rh = decodeReply(rhead);
    result.status = rh.status;
    // Example: a reply of 300 bytes into a capacity of 250 gives kept = 250 and leaves 50 for the
    // loop below.
    uint16_t kept = rh.count <= replyCapacity ? rh.count : replyCapacity;
    if (kept > 0) result.error = readAll(fd, reply, kept);
    result.count = kept;
    // Drains the surplus so that the next reply read on this connection starts at a header and not
    // in old data.
    for (uint16_t rest = static_cast<uint16_t>(rh.count - kept); result.error == 0 && rest > 0;) {
        uint8_t scratch[256];
        uint16_t n = rest < sizeof(scratch) ? rest : static_cast<uint16_t>(sizeof(scratch));
        result.error = readAll(fd, scratch, n);
        rest = static_cast<uint16_t>(rest - n);
        // Set only after the last surplus byte, because an error ends the loop. The connection is
        // then still in step, although error is not 0.
        if (rest == 0 && result.error == 0) result.error = -EMSGSIZE;
    }
    return result;
}

DeviceResult deviceOpen(int32_t fd) {
    RequestHeader h;
    h.command = REQ_OPEN;
    return deviceRequest(fd, h, nullptr, 0, nullptr, 0);
}

DeviceResult deviceClose(int32_t fd) {
    RequestHeader h;
    h.command = REQ_CLOSE;
    return deviceRequest(fd, h, nullptr, 0, nullptr, 0);
}

// The count travels in the header with no data block behind it, and also serves as the reply
// capacity.
DeviceResult deviceRead(int32_t fd, uint8_t* buffer, uint16_t wanted) {
    RequestHeader h;
    h.command = REQ_READ;
    h.count = wanted;
    return deviceRequest(fd, h, nullptr, 0, buffer, wanted);
}

namespace {

// One count fills both the header and the data length, which keeps the announced and the written
// size equal.
DeviceResult ioctlRequest(int32_t fd, uint8_t category, uint8_t function, const ParameterPacket& packet,
                          const uint8_t* data, uint16_t count, uint8_t* answer, uint16_t capacity) {
    RequestHeader h;
    h.command = REQ_IOCTL;
    h.category = category;
    h.function = function;
    h.parameterLength = PACKET_SIZE;
    h.count = count;
    encodePacket(packet, h.parameter);
    return deviceRequest(fd, h, data, count, answer, capacity);
}

}  // namespace

// Capacity is 0 here, so a reply that carries data is drained and ends as -EMSGSIZE; use
// deviceIoctlAnswer where data is expected.
DeviceResult deviceIoctl(int32_t fd, uint8_t category, uint8_t function, const ParameterPacket& packet,
                         const uint8_t* data, uint16_t count) {
    return ioctlRequest(fd, category, function, packet, data, count, nullptr, 0);
}

DeviceResult deviceIoctlAnswer(int32_t fd, uint8_t function, const ParameterPacket& packet, const uint8_t* data,
                               uint16_t count, uint8_t* answer, uint16_t capacity) {
    return ioctlRequest(fd, IOCTL_CATEGORY, function, packet, data, count, answer, capacity);
}

DeviceResult deviceCommand(int32_t fd, uint8_t command, uint8_t commandData) {
    ParameterPacket p;
    p.command = command;
    p.commandData = commandData;
    return deviceIoctl(fd, IOCTL_CATEGORY, FN_COMMAND, p, nullptr, 0);
}

DeviceResult deviceSend(int32_t fd, uint8_t function, const uint8_t* bytes, uint16_t count) {
    ParameterPacket p;
    p.byteCount = count;
    return deviceIoctl(fd, IOCTL_CATEGORY, function, p, bytes, count);
}

// The lead arrives as little-endian microseconds: 3000 becomes 3000000 ns. It is widened to 64
// bits before multiplying, as the product can exceed 32 bits. A failed or short answer leaves 0.
DeviceResult deviceTimedOutput(int32_t fd, int64_t* leadNs) {
    ParameterPacket p;
    p.byteCount = LEAD_SIZE;
    uint8_t lead[LEAD_SIZE] = {};
    const DeviceResult r = deviceIoctlAnswer(fd, FN_TIMED_OUTPUT, p, nullptr, 0, lead, LEAD_SIZE);
    *leadNs = r.error == 0 && r.count == LEAD_SIZE ? int64_t(getLe32(lead)) * 1000 : 0;
    return r;
}

// An owner of 0 also stands for a failed request, so check the result before taking the device as
// free.
DeviceResult deviceOwner(int32_t fd, int32_t* owner) {
    uint8_t answer[OWNER_SIZE] = {};
    const DeviceResult r = deviceIoctlAnswer(fd, FN_OWNER, ParameterPacket{}, nullptr, 0, answer, OWNER_SIZE);
    *owner = r.error == 0 && r.status == ST_DONE && r.count == OWNER_SIZE ? int32_t(getLe32(answer)) : 0;
    return r;
}

namespace {

// A deadline ahead of count bytes; the largest of the timed functions' data blocks.
DeviceResult sendDeadlined(int32_t fd, uint8_t function, int64_t deadlineNs, const uint8_t* bytes, uint16_t count) {
    // Sized for the larger limit, 8 + 512 bytes. The length is not checked here: both callers must
    // do so first.
    uint8_t data[DEADLINE_SIZE + MAX_TIMED_STEPS];
    putLe64(data, uint64_t(deadlineNs));
    // With count 0 the deadline goes alone, and bytes may be null.
    if (count > 0) std::memcpy(data + DEADLINE_SIZE, bytes, count);
    ParameterPacket p;
    // The deadline counts as data: 3 MIDI bytes give a byte count of 11.
    p.byteCount = uint32_t(DEADLINE_SIZE + count);
    return deviceIoctl(fd, IOCTL_CATEGORY, function, p, data, uint16_t(DEADLINE_SIZE + count));
}

}  // namespace

// An oversized block is refused before anything is written, so the connection stays usable.
DeviceResult deviceSendAt(int32_t fd, int64_t deadlineNs, const uint8_t* bytes, uint16_t count) {
    if (count > MAX_TIMED_SEND) return DeviceResult{-EMSGSIZE, 0, 0};
    return sendDeadlined(fd, FN_SEND_AT, deadlineNs, bytes, count);
}

DeviceResult deviceSendStepsAt(int32_t fd, int64_t deadlineNs, const uint8_t* steps, uint16_t size) {
    if (size > MAX_TIMED_STEPS) return DeviceResult{-EMSGSIZE, 0, 0};
    return sendDeadlined(fd, FN_SEND_STEPS_AT, deadlineNs, steps, size);
}

// Blocks the caller until the driver replies; no timeout is set on this side.
DeviceResult deviceWait(int32_t fd, uint32_t milliseconds) {
    ParameterPacket p;
    p.milliseconds = milliseconds;
    return deviceIoctl(fd, IOCTL_CATEGORY, FN_WAIT, p, nullptr, 0);
}

}  // namespace vrl

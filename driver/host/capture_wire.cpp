/*
 * Passes each byte with its arrival time from put() through a ring to a writer thread, which
 * prints it. put() alone advances head_ and drain() alone advances tail_; both count freely and
 * are reduced modulo RING on access, which stays right when they wrap because RING is a power of
 * two. open() must come before the first put().
 */
#include "driver/host/capture_wire.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/timer.h"

namespace vrl {

CaptureWire::~CaptureWire() { close(); }

int32_t CaptureWire::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    file_ = fdopen(fd, "w");
    if (file_ == nullptr) {
        int e = errno;
        ::close(fd);
        return e;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        int e = errno;
        std::fclose(file_);
        file_ = nullptr;
        return e;
    }
    ring_ = new Entry[RING];
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
    return 0;
}

void CaptureWire::put(uint8_t byte) {
    uint32_t head = head_.load(std::memory_order_relaxed);
    // Before open() and after close() there is no ring, so the byte is only counted.
    if (ring_ == nullptr) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A full ring holds the sender back until the writer has made room, as a busy line would.
    while (head - tail_.load(std::memory_order_acquire) >= RING) {
        if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false)) wake();
        sleepMilliseconds(1);
    }
    // Filled in before head_ moves, as the writer may read the entry from then on.
    ring_[head % RING] = Entry{monotonicNanoseconds(), byte};
    head_.store(head + 1, std::memory_order_seq_cst);
    // The exchange lets one wake-up through for each sleep.
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false)) wake();
}

void CaptureWire::wake() {
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
}

bool CaptureWire::nearlyFull() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed) >= RING / 2;
}

bool CaptureWire::drain() {
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    uint32_t head = head_.load(std::memory_order_acquire);
    if (tail == head) return false;
    for (; tail != head; ++tail) {
        const Entry& e = ring_[tail % RING];
        std::fprintf(file_, "%lld %02X\n", static_cast<long long>(e.nanoseconds), e.byte);
    }
    tail_.store(tail, std::memory_order_release);
    std::fflush(file_);
    return true;
}

void CaptureWire::run() {
    while (!stop_.load()) {
        if (drain()) continue;
        sleeping_.store(true, std::memory_order_seq_cst);
        // Looks again after raising the flag: a byte stored since drain() would have seen no
        // sleeper and sent no wake-up.
        if (head_.load(std::memory_order_seq_cst) != tail_.load(std::memory_order_relaxed) || stop_.load()) {
            sleeping_.store(false);
            continue;
        }
        pollfd p{wakeFd_, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        uint64_t n;
        (void)!::read(wakeFd_, &n, sizeof(n));
        sleeping_.store(false);
        // Let the rest of the burst arrive, then write it in one go.
        for (uint32_t ms = 0; ms < BURST_MS && !stop_.load() && !nearlyFull(); ++ms) sleepMilliseconds(1);
    }
    // Writes what came in after the last pass, while the file is still open.
    drain();
}

void CaptureWire::close() {
    if (thread_.joinable()) {
        // Set before the wake-up, so that the woken writer sees it.
        stop_.store(true);
        wake();
        thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    delete[] ring_;
    ring_ = nullptr;
}

}  // namespace vrl

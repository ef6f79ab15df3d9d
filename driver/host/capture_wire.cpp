#include "driver/host/capture_wire.h"

#include <cerrno>
#include <fcntl.h>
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
    ring_ = new Entry[RING];
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
    return 0;
}

void CaptureWire::put(uint8_t byte) {
    uint32_t head = head_.load(std::memory_order_relaxed);
    if (ring_ == nullptr || head - tail_.load(std::memory_order_acquire) >= RING) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[head % RING] = Entry{monotonicNanoseconds(), byte};
    head_.store(head + 1, std::memory_order_release);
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
        if (!drain()) sleepMilliseconds(2);
    }
    drain();
}

void CaptureWire::close() {
    if (thread_.joinable()) {
        stop_.store(true);
        thread_.join();
    }
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    delete[] ring_;
    ring_ = nullptr;
}

}  // namespace vrl

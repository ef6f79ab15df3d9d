/*
 * Emulates an MPU-401 between the driver's port accesses and a MIDI wire. Received bytes and
 * command acknowledgements share one ring FIFO, which in() drains through the data port. A pushed
 * byte sets raised_, and a thread of the object's own turns that into a call of the attached
 * handler. lock_ guards the changing state; raise_ wakes that thread, room_ a blocked receive()
 * and idle_ a waiting releaseInterrupt(). MIDI passes either way only after command 0x3F has
 * switched UART mode on.
 */
#include "driver/host/emulated_mpu.h"

namespace vrl {

EmulatedMpu::EmulatedMpu(uint16_t base, uint8_t irq, MpuFaults faults)
    : base_(base), irq_(irq), faults_(faults) {
    thread_ = std::thread([this] { run(); });
}

EmulatedMpu::~EmulatedMpu() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        stop_ = true;
    }
    // Both waits test stop_, so the thread can return before join() and a blocked receive() gives
    // up.
    raise_.notify_all();
    room_.notify_all();
    thread_.join();
}

void EmulatedMpu::setOutput(MidiOutWire* wire) {
    std::lock_guard<std::mutex> lk(lock_);
    output_ = wire;
}

uint8_t EmulatedMpu::in(uint16_t port) {
    std::lock_guard<std::mutex> lk(lock_);
    if (port == base_ + 1) {
        uint8_t status = 0;
        if (faults_.outputStuck) status |= STATUS_OUTPUT_BUSY;
        if (count_ == 0) status |= STATUS_INPUT_EMPTY;
        return status;
    }
    if (port == base_ && count_ > 0) {
        uint8_t b = fifo_[head_];
        head_ = (head_ + 1) % FIFO_SIZE;
        // The old count is compared, so waiters are woken only when a full FIFO gets its first
        // free slot.
        if (count_-- == FIFO_SIZE) room_.notify_all();
        return b;
    }
    return 0xFF;
}

void EmulatedMpu::out(uint16_t port, uint8_t byte) {
    std::lock_guard<std::mutex> lk(lock_);
    if (port == base_ + 2) {
        extra_ = byte;
        return;
    }
    if (port == base_) {
        if (uart_ && !faults_.outputStuck && output_ != nullptr) {
            output_->put(byte);
            output_->flush();
        }
        return;
    }
    if (port != base_ + 1 || faults_.noAck) return;
    if (uart_) {
        // In UART mode only a reset is heard, and it is not acknowledged; it empties the FIFO.
        if (byte == 0xFF) {
            uart_ = false;
            head_ = count_ = 0;
            room_.notify_all();
        }
        return;
    }
    if (byte == 0xFF) {
        // Emptying first leaves room for the 0xFE below and makes it the next byte read.
        head_ = count_ = 0;
        room_.notify_all();
    } else if (byte == 0x3F) {
        uart_ = true;
    }
    pushLocked(0xFE);
}

int32_t EmulatedMpu::writeData(uint16_t dataPort, uint16_t statusPort, const uint8_t* bytes, int32_t count,
                               uint32_t pollLimit) {
    if (dataPort != base_ || statusPort != base_ + 1)
        return PortBackend::writeData(dataPort, statusPort, bytes, count, pollLimit);
    std::lock_guard<std::mutex> lk(lock_);
    // The output is busy only when stuck, and then for good: no byte goes.
    if (faults_.outputStuck) return 0;
    if (uart_ && output_ != nullptr) {
        // The deadline covers this batch alone: back at 0 after the flush, it does not touch later
        // single bytes from out().
        output_->setDeadline(deadline_);
        for (int32_t i = 0; i < count; ++i) output_->put(bytes[i]);
        output_->flush();
        output_->setDeadline(0);
    }
    return count;
}

int64_t EmulatedMpu::outputLeadNs() {
    std::lock_guard<std::mutex> lk(lock_);
    return output_ != nullptr ? output_->leadNs() : 0;
}

void EmulatedMpu::setOutputDeadline(int64_t deadlineNs) {
    std::lock_guard<std::mutex> lk(lock_);
    deadline_ = deadlineNs;
}

void EmulatedMpu::dropPendingOutput() {
    std::lock_guard<std::mutex> lk(lock_);
    if (output_ != nullptr) output_->drop();
}

void EmulatedMpu::receive(const uint8_t* bytes, size_t count) {
    std::unique_lock<std::mutex> lk(lock_);
    for (size_t i = 0; i < count; ++i) {
        // Waiting releases lock_, so in() can make room meanwhile; the mode is tested again
        // because a reset may have ended the wait.
        room_.wait(lk, [&] { return count_ < FIFO_SIZE || !uart_ || inputEnded_ || stop_; });
        if (!uart_ || inputEnded_ || stop_) return;
        pushLocked(bytes[i]);
    }
}

size_t EmulatedMpu::offer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lk(lock_);
    // Outside UART mode the bytes are taken and go nowhere.
    if (!uart_ || inputEnded_) return count;
    size_t i = 0;
    // With 4094 bytes waiting and 5 offered, two are pushed and 2 is returned; the other three
    // stay with the caller.
    for (; i < count && count_ < FIFO_SIZE; ++i) pushLocked(bytes[i]);
    return i;
}

void EmulatedMpu::endInput() {
    std::lock_guard<std::mutex> lk(lock_);
    inputEnded_ = true;
    room_.notify_all();
}

void EmulatedMpu::pushLocked(uint8_t byte) {
    if (count_ == FIFO_SIZE) return;  // the chip's FIFO is full: the byte is lost
    // The free slot wraps round: head_ 4090 with 10 waiting gives 4100 % 4096, slot 4.
    fifo_[(head_ + count_) % FIFO_SIZE] = byte;
    ++count_;
    raised_ = true;
    raise_.notify_one();
}

int32_t EmulatedMpu::attachInterrupt(uint8_t irq, InterruptHandler handler, void* context) {
    std::lock_guard<std::mutex> lk(lock_);
    if (irq != irq_ || handler_ != nullptr || handler == nullptr) return 1;
    handler_ = handler;
    context_ = context;
    raised_ = false;  // edge-triggered: bytes already waiting interrupt with the next arrival
    return 0;
}

void EmulatedMpu::releaseInterrupt(uint8_t irq) {
    std::unique_lock<std::mutex> lk(lock_);
    if (irq != irq_) return;
    handler_ = nullptr;
    context_ = nullptr;
    // Clearing handler_ stops new calls and this wait lets a running one finish, so the context is
    // no longer in use on return. The handler itself must not call this, as it would wait for its
    // own end.
    idle_.wait(lk, [&] { return !inHandler_; });
}

bool EmulatedMpu::uartMode() {
    std::lock_guard<std::mutex> lk(lock_);
    return uart_;
}

uint8_t EmulatedMpu::extraPortByte() {
    std::lock_guard<std::mutex> lk(lock_);
    return extra_;
}

// The interrupt line: calls the handler whenever bytes have arrived, never with lock_ held.
void EmulatedMpu::run() {
    std::unique_lock<std::mutex> lk(lock_);
    while (true) {
        raise_.wait(lk, [&] { return stop_ || (raised_ && handler_ != nullptr); });
        if (stop_) return;
        // Cleared before the call, so a byte pushed while the handler runs brings another call;
        // bytes pushed before this point share one.
        raised_ = false;
        InterruptHandler handler = handler_;
        void* context = context_;
        inHandler_ = true;
        lk.unlock();
        handler(context);
        lk.lock();
        inHandler_ = false;
        idle_.notify_all();
    }
}

}  // namespace vrl

#include "driver/host/timed_ledger.h"

namespace vrl {

void TimedLedger::sound(const Entry& e) {
    for (uint8_t b : e.bytes) noteSent(sounded_, b);
}

void TimedLedger::settle(int64_t nowNs) {
    while (count_ > 0 && entries_[first_].deadlineNs <= nowNs) {
        sound(entries_[first_]);
        first_ = (first_ + 1) % CAPACITY;
        --count_;
    }
}

void TimedLedger::handed(const uint8_t* bytes, uint32_t n, int64_t deadlineNs, int64_t nowNs) {
    settle(nowNs);
    // Only channel messages of three bytes end notes or pedals; the rest is followed at once.
    if (deadlineNs <= nowNs || n != 3 || bytes[0] < 0x80 || bytes[0] >= 0xF0) {
        for (uint32_t i = 0; i < n; ++i) noteSent(sounded_, bytes[i]);
        return;
    }
    if (count_ == CAPACITY) {
        // Full: the oldest is taken as sounded.
        sound(entries_[first_]);
        first_ = (first_ + 1) % CAPACITY;
        --count_;
    }
    Entry& e = entries_[(first_ + count_) % CAPACITY];
    e.deadlineNs = deadlineNs;
    for (int i = 0; i < 3; ++i) e.bytes[i] = bytes[i];
    ++count_;
}

}  // namespace vrl

// A track's measure index: the walk's state before each step that reaches a new measure (see
// positioning.cpp), taken by one walk over the track, or recorded while an import writes the track.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sequencer/scanner.h"
#include "sequencer/track_store.h"

namespace vrl {

// The state of a walk before one of its steps.
struct WalkState {
    int64_t ticks = 0;
    int32_t index = 0;
    uint8_t xferCount = 0xFF;
    uint8_t restCount = 0xFF;
    uint8_t written = 0;  // WROTE_ bits: fields of `event` set since the track's start
    bool statusReset = false;
    EventRecord event;
};

// The most ticks one step adds that is no track command or meta event: a timing overflow.
constexpr int64_t MAX_PLAIN_STEP = 240;

inline void keepWalkState(WalkState& w, const TrackScan& s, int64_t ticks) {
    w.ticks = ticks;
    w.index = s.cursor.index;
    w.xferCount = s.cursor.xferCount;
    w.restCount = s.cursor.restCount;
    w.written = s.written;
    w.statusReset = s.statusReset;
    std::memcpy(&w.event, &s.event, sizeof w.event);
}

// Records a track's index while its bytes are written in order, one event after the other, with
// the entries the walk over the finished track keeps. It follows what an import writes (timing
// bytes and overflows, measure ends, channel messages, meta events, the END OF TRACK); on anything
// else (a loop, bytes it cannot decode as the walk would) it gives up and the track is walked.
class MeasureIndexRecorder {
public:
    // Track t's bytes are written into buffer (of size bytes) from its start.
    void start(int t, const uint8_t* buffer, int32_t size, int64_t measureTicks) {
        t_ = t;
        buf_ = buffer;
        size_ = size;
        measure_ = measureTicks < 1 ? 1 : measureTicks;
        s_ = TrackScan{};
        s_.cursor.buffer = const_cast<uint8_t*>(buffer);
        s_.cursor.limit = size;
        s_.cursor.source = SOURCE_TRACK;
        at_ = 0;
        ticks_ = 0;
        states.clear();
        keepWalkState(pending_, s_, 0);
        states.push_back(pending_);
        pendingKept_ = true;
        pendingEnd_ = measure_;
        state_ = State::Recording;
    }

    // Gives up: the track is walked.
    void drop() { state_ = State::Off; }

    // The bytes up to end were written: timing overflows and measure ends, then one event whose
    // first byte after its timing byte is a channel message's (channel true) or any other's.
    [[gnu::always_inline]] void wrote(int32_t end, bool channel) {
        if (state_ != State::Recording) return;
        int32_t i = at_;
        // The timing before the event: overflows alone, timing bytes with a measure end.
        for (;;) {
            if (i + 1 >= end) return drop();
            const uint8_t b = buf_[i];
            if (b == 0xF8) {
                plainStep(i, [&] { markAlone(b); });
                ++i;
                continue;
            }
            const uint8_t c = buf_[i + 1];
            if (b >= 0xF0 || (c != 0xF8 && c != 0xF9)) break;
            plainStep(i, [&] { timedMark(b, c); });
            i += 2;
        }
        if (channel)
            i = channelMessage(i, end);
        else
            i = otherEvent(i, end);
        if (i != end) return drop();
        at_ = end;
    }

    // The bytes written end with the END OF TRACK; false when they were not recorded exactly.
    bool finish() {
        if (state_ != State::Ended || ticks_ >= INT32_MAX) {
            state_ = State::Off;
            return false;
        }
        if (!pendingKept_) states.push_back(pending_);
        pendingKept_ = true;
        return true;
    }

    int track() const { return t_; }
    const uint8_t* buffer() const { return buf_; }
    int32_t size() const { return size_; }
    int64_t measureTicks() const { return measure_; }
    int32_t length() const { return at_; }  // bytes recorded

    std::vector<WalkState> states;

private:
    enum class State { Off, Recording, Ended };

    // The walk's look before the step at i: the state kept when the step may reach the next measure.
    [[gnu::always_inline]] void before(int32_t i, bool plain) {
        if (ticks_ >= pendingEnd_) {
            if (!pendingKept_) states.push_back(pending_);
            pendingKept_ = true;
            pendingEnd_ = (ticks_ / measure_ + 1) * measure_;
        }
        if (plain && ticks_ + MAX_PLAIN_STEP < pendingEnd_) return;
        if (!plain && ticks_ + MAX_PLAIN_STEP < pendingEnd_ && i + 1 < size_ && buf_[i] != 0xFF &&
            buf_[i + 1] != 0xFF && buf_[i + 1] != 0xFC)
            return;
        s_.cursor.index = i;
        keepWalkState(pending_, s_, ticks_);
        pendingKept_ = false;
    }

    // A step whose bytes are neither 0xFF nor an END OF TRACK after its first: the walk's
    // byte check passes whenever the step is far from the measure's end.
    template <class Decode>
    [[gnu::always_inline]] void plainStep(int32_t i, Decode&& decode) {
        before(i, false);
        decode();
    }

    void markAlone(uint8_t b) {
        EventRecord& e = s_.event;
        e.flags = uint8_t((e.flags & (EV_EDITOR_1 | EV_EDITOR_2)) | EV_MARK);
        e.data1 = b;
        e.length = 1;
        e.delay = b == 0xF8 ? 240 : 0;
        ticks_ += e.delay;
    }

    void timedMark(uint8_t t, uint8_t c) {
        EventRecord& e = s_.event;
        e.flags = uint8_t((e.flags & (EV_EDITOR_1 | EV_EDITOR_2)) | EV_MARK);
        e.data1 = c;
        e.length = 2;
        e.delay = t;
        ticks_ += t;
    }

    // A timing byte and a channel message at i, as the fast decoding of track bytes reads it.
    [[gnu::always_inline]] int32_t channelMessage(int32_t i, int32_t end) {
        const uint8_t t = buf_[i];
        const uint8_t c = buf_[i + 1];
        if (t >= 0xF0 || c >= 0xF0) return drop(), end + 1;
        // The bytes are a timing byte and a status or data byte: the walk's byte check passes.
        before(i, true);
        EventRecord& e = s_.event;
        const bool running = c < 0x80;
        const uint8_t status = running ? e.lastStatus : c;
        const uint8_t kind = status & 0xF0;
        uint8_t flags = uint8_t(e.flags & (EV_EDITOR_1 | EV_EDITOR_2));
        int32_t k = i + 2;
        uint8_t d1 = e.data1;
        if (running) {
            d1 = c;
            flags |= EV_RUNNING_STATUS;
        } else {
            e.lastStatus = c;
        }
        const unsigned high = kind >> 4;
        if ((0x4F00u >> high) & 1u) {
            flags |= EV_TWO_DATA;
            if (!running) d1 = buf_[k++];
            if (k >= end) return drop(), end + 1;
            e.data2 = buf_[k++];
            e.length = running ? 3 : 4;
        } else if (high == 0xC || high == 0xD) {
            if (!running) d1 = buf_[k++];
            e.length = running ? 2 : 3;
        } else {
            return drop(), end + 1;
        }
        if (k > end || d1 > 0x7F || ((flags & EV_TWO_DATA) && e.data2 > 0x7F)) return drop(), end + 1;
        e.data1 = d1;
        e.status = status;
        e.kind = kind;
        e.channel = status & 0x0F;
        if (s_.statusReset) {
            s_.statusReset = false;
            flags &= static_cast<uint8_t>(~EV_RUNNING_STATUS);
        }
        e.flags = flags;
        e.delay = t;
        s_.written |= running ? WROTE_CHANNEL : WROTE_CHANNEL | WROTE_LAST_STATUS;
        ticks_ += t;
        return k;
    }

    // The END OF TRACK, or a meta event or track command decoded by the scanner itself.
    int32_t otherEvent(int32_t i, int32_t end) {
        const uint8_t t = buf_[i];
        const uint8_t c = buf_[i + 1];
        if (t >= 0xF0) return drop(), end + 1;
        if (c == 0xFC) {
            before(i, false);
            timedMark(t, c);
            s_.event.flags |= EV_END_OF_TRACK;
            state_ = State::Ended;
            return i + 2;
        }
        // Own meta events are looked at 9 bytes into their data, which must be written already.
        if (c != 0xFF || (i + 2 < end && buf_[i + 2] == 0x7F && i + 4 + 9 > end)) return drop(), end + 1;
        before(i, false);
        s_.cursor.index = i;
        if (scanQuiet(t_, s_) != SCAN_OK || s_.reported) return drop(), end + 1;
        const EventRecord& e = s_.event;
        // A loop is simulated by the walk; an own meta event that is no track command is looked
        // at past its bytes, which need not be written yet.
        if (!(e.flags & EV_META) || ((e.flags & EV_TRACK_COMMAND) && (e.status == CMD_XFER || e.status == CMD_REST)) ||
            (e.kind == 0x7F && !(e.flags & EV_TRACK_COMMAND)))
            return drop(), end + 1;
        ticks_ += e.delay;
        return s_.cursor.index;
    }

    int t_ = 0;
    const uint8_t* buf_ = nullptr;
    int32_t size_ = 0;
    int64_t measure_ = 1;
    TrackScan s_;
    int32_t at_ = 0;      // bytes recorded
    int64_t ticks_ = 0;   // ticks walked
    WalkState pending_;
    bool pendingKept_ = true;
    int64_t pendingEnd_ = 1;
    State state_ = State::Off;
};

}  // namespace vrl

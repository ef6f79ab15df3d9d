// A track's measure index: the walk's state before each step that reaches a new measure (see
// positioning.cpp), taken by one walk over the track, or recorded while an import writes the track.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sequencer/scan_fast.h"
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
        shadow_ = TrackScan{};
        shadow_.cursor.buffer = const_cast<uint8_t*>(buffer);
        shadow_.cursor.limit = size;
        shadow_.cursor.source = SOURCE_TRACK;
        sync_ = -1;
        at_ = 0;
        ticks_ = 0;
        states.clear();
        keepWalkState(pending_, shadow_, 0);
        states.push_back(pending_);
        pendingKept_ = true;
        pendingLazy_ = false;
        pendingEnd_ = measure_;
        state_ = State::Recording;
    }

    // Gives up: the track is walked.
    void drop() { state_ = State::Off; }

    // A channel message was written: its timing from start, its status or first data byte at body,
    // its end at end. status is its status (as running status names it); twoData as its kind has.
    [[gnu::always_inline]] void channel(int32_t start, int32_t body, int32_t end, uint8_t status, bool twoData) {
        if (state_ != State::Recording) return;
        if (start != at_ || body - start != 1) return general(end, true, status, twoData);
        channelStep(start, status, twoData);
        at_ = end;
    }

    // Any other event was written, up to end (with its timing).
    void other(int32_t end) {
        if (state_ != State::Recording) return;
        general(end, false, 0, false);
    }

    // The bytes written end with the END OF TRACK; false when they were not recorded exactly.
    bool finish() {
        if (state_ != State::Ended || ticks_ >= INT32_MAX) {
            state_ = State::Off;
            return false;
        }
        if (!pendingKept_) {
            if (!materialize()) {
                state_ = State::Off;
                return false;
            }
            states.push_back(pending_);
        }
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

    // The timing byte of a channel message at i, the message after it.
    [[gnu::always_inline]] void channelStep(int32_t i, uint8_t status, bool twoData) {
        // The bytes are a timing byte and a status or data byte: the walk's byte check passes.
        before(i, true);
        ticks_ += buf_[i];
        // A message of two data bytes sets every field of the record that the steps before it
        // may have set, but for the status running status takes: decoding may start there. (Not
        // while the status-reset bit the shadow holds, after a meta event, may be cleared since.)
        if (twoData && !shadow_.statusReset) {
            sync_ = i;
            syncStatus_ = status;
        }
    }

    // The events written up to end, step by step from their bytes.
    void general(int32_t end, bool channel, uint8_t status, bool twoData) {
        int32_t i = at_;
        // The timing before the event: overflows alone, timing bytes with a measure end.
        for (;;) {
            if (i + 1 >= end) return drop();
            const uint8_t b = buf_[i];
            if (b == 0xF8) {
                // Far from the measure's end, and no 0xFF or END OF TRACK next: only its ticks.
                const uint8_t next = buf_[i + 1];
                if (ticks_ + MAX_PLAIN_STEP >= pendingEnd_ || next == 0xFF || next == 0xFC) before(i, false);
                ticks_ += 240;
                ++i;
                continue;
            }
            const uint8_t c = buf_[i + 1];
            if (b >= 0xF0 || (c != 0xF8 && c != 0xF9)) break;
            before(i, false);
            ticks_ += b;
            i += 2;
        }
        if (buf_[i] >= 0xF0) return drop();
        if (channel) {
            if (buf_[i + 1] >= 0xF0) return drop();
            channelStep(i, status, twoData);
        } else if (!otherStep(i, end)) {
            return drop();
        }
        at_ = end;
    }

    // The END OF TRACK, or a meta event or track command, decoded by the scanner itself.
    bool otherStep(int32_t i, int32_t end) {
        const uint8_t c = buf_[i + 1];
        if ((c != 0xFC && c != 0xFF) || (c == 0xFF && !ownBytesDecoded(i, end))) return false;
        before(i, false);
        if (state_ != State::Recording || !materialize() || !reach(i, sync_, syncStatus_) ||
            scanQuietInline(t_, shadow_) != SCAN_OK || shadow_.reported)
            return false;
        const EventRecord& e = shadow_.event;
        ticks_ += e.delay;
        if (c == 0xFC) {
            if (!(e.flags & EV_END_OF_TRACK) || e.data1 != 0xFC) return false;
            state_ = State::Ended;
            return shadow_.cursor.index == end;
        }
        // A loop is simulated by the walk.
        if (!(e.flags & EV_META) || ((e.flags & EV_TRACK_COMMAND) && (e.status == CMD_XFER || e.status == CMD_REST)))
            return false;
        sync_ = -1;
        return shadow_.cursor.index == end;
    }

    // A meta event at i of type 0x7F is looked at up to 9 bytes into its data, to tell a track
    // command by its first three: the bytes looked at must be its own (the next are not written yet).
    bool ownBytesDecoded(int32_t i, int32_t end) const {
        if (i + 3 >= end || buf_[i + 2] != 0x7F) return true;
        const int32_t n = end - (i + 4);
        if (n >= 9) return true;
        const uint8_t* d = buf_ + i + 4;
        return n >= 3 && !(d[0] == 0x00 && d[1] == 0x0A && d[2] == 0x1B);
    }

    // The walk's look before the step at i: the state kept when the step may reach the next measure.
    [[gnu::always_inline]] void before(int32_t i, bool plain) {
        if (ticks_ >= pendingEnd_) {
            if (!pendingKept_) {
                if (!materialize()) return drop();
                states.push_back(pending_);
            }
            pendingKept_ = true;
            pendingEnd_ = (ticks_ / measure_ + 1) * measure_;
        }
        if (ticks_ + MAX_PLAIN_STEP < pendingEnd_ &&
            (plain || (i + 1 < size_ && buf_[i] != 0xFF && buf_[i + 1] != 0xFF && buf_[i + 1] != 0xFC)))
            return;
        keep(i);
    }

    // The state before the step at i is kept; it is decoded when it becomes an entry.
    void keep(int32_t i) {
        lazy_ = Lazy{i, sync_, syncStatus_, ticks_};
        pendingLazy_ = true;
        pendingKept_ = false;
    }

    // The state kept is decoded now: the shadow must not go past it before.
    bool materialize() {
        if (!pendingLazy_) return true;
        pendingLazy_ = false;
        if (!reach(lazy_.index, lazy_.sync, lazy_.syncStatus)) return false;
        keepWalkState(pending_, shadow_, lazy_.ticks);
        return true;
    }

    // Brings the shadow walk to the state before the step at i, decoding from where it stands or
    // from the latest message of two data bytes after that.
    [[gnu::noinline]] bool reach(int32_t i, int32_t sync, uint8_t syncStatus) {
        TrackScan& s = shadow_;
        if (sync >= s.cursor.index && sync <= i) {
            // Decoded again from the message: the fields it sets are its own, its running status
            // the one it had, and an explicit status and a channel came before or with it.
            s.cursor.index = sync;
            s.event.lastStatus = syncStatus;
            s.written |= WROTE_CHANNEL | WROTE_LAST_STATUS;
        }
        if (sync_ < i) sync_ = -1;
        while (s.cursor.index < i) {
            // A timing overflow after one leaves the state as it was: a run is passed at once.
            int32_t& k = s.cursor.index;
            if (buf_[k] == 0xF8 && s.event.length == 1 && s.event.data1 == 0xF8 && (s.event.flags & EV_MARK)) {
                do ++k;
                while (k < i && buf_[k] == 0xF8);
                continue;
            }
            if (scanQuietInline(t_, s) != SCAN_OK || s.reported) return false;
            const EventRecord& e = s.event;
            if ((e.flags & (EV_END_OF_TRACK | EV_TRACK_COMMAND)) && !(e.flags & EV_META)) return false;
            if ((e.flags & EV_TRACK_COMMAND) && (e.status == CMD_XFER || e.status == CMD_REST)) return false;
        }
        return s.cursor.index == i;
    }

    int t_ = 0;
    const uint8_t* buf_ = nullptr;
    int32_t size_ = 0;
    int64_t measure_ = 1;
    TrackScan shadow_;   // the walk's state at shadow_.cursor.index, a step's start
    int32_t sync_ = -1;  // the latest message of two data bytes after it, or -1
    uint8_t syncStatus_ = 0;
    int32_t at_ = 0;     // bytes recorded
    int64_t ticks_ = 0;  // ticks walked
    WalkState pending_;
    struct Lazy {
        int32_t index;
        int32_t sync;
        uint8_t syncStatus;
        int64_t ticks;
    } lazy_{};
    bool pendingLazy_ = false;  // pending_ is still to be decoded from lazy_
    bool pendingKept_ = true;
    int64_t pendingEnd_ = 1;
    State state_ = State::Off;
};

}  // namespace vrl

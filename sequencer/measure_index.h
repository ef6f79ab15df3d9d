// A track's measure index: the walk's state before each step that reaches a new measure (see
// positioning.cpp), taken by one walk over the track, or recorded while an import writes the track.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sequencer/scan_inline.h"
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

inline bool isLoopCommand(const EventRecord& e) {
    return (e.flags & EV_TRACK_COMMAND) && (e.status == CMD_XFER || e.status == CMD_REST);
}

// What the walk that built a track's index decoded, for a load that must decode the track once.
struct LoadWalk {
    struct Meta {
        uint8_t kind;
        uint16_t dataLength;
        int32_t dataPosition;
    };
    // The walk went through the track's used bytes one event after the other (no loop, no
    // message) to its END OF TRACK at the used length: the events of one pass over them.
    bool straight = false;
    std::vector<Meta> metas;  // its meta events (no track commands), in order
    TrackScan end;            // the scanner's state after the END OF TRACK

    // An event the walk decoded, its data at dataPosition; looped once it is one that a pass over
    // the track's used bytes decodes otherwise: a loop, or an own meta event whose bytes are
    // looked at past them.
    void seen(const EventRecord& e, int32_t dataPosition, int32_t used, bool& looped) {
        if (isLoopCommand(e) || ((e.flags & EV_META) && e.kind == 0x7F && dataPosition + 9 > used)) looped = true;
        if ((e.flags & EV_META) && !(e.flags & EV_TRACK_COMMAND))
            metas.push_back(Meta{e.kind, e.dataLength, dataPosition});
    }
};

// The state after a track's END OF TRACK (at it again), as the walk from the last entry leaves it.
struct IndexEnd {
    WalkState state;
    uint8_t lastByte = 0;
    int32_t lengthBytes = 0;
};

// Data bytes of a channel message of this status: 2, 1, or 0 for a byte that names no message.
// By the status's high nibble.
constexpr uint8_t CHANNEL_DATA_BYTES[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};
constexpr int channelDataBytes(uint8_t status) { return CHANNEL_DATA_BYTES[status >> 4]; }

// Records a track's index from its bytes in order, with the entries the walk over the finished
// track keeps: the track's start, the state before each step that reaches a new measure, and the
// state before the END OF TRACK. (Without loops every step is at most 240 ticks or a track command
// or meta event, so the walk's last state kept before a measure's end is the one before the step
// that reaches it.) It follows what an import writes as it writes it (timing bytes and overflows,
// measure ends, channel messages, meta events, the END OF TRACK), or a stored track in one pass
// (recordStored); on anything else (a loop, a track command, bytes it cannot decode as the walk
// would, a message) it gives up and the track is walked.
//
// Only the steps' ticks are followed; an entry's full state is decoded when it is kept, by a
// shadow walk that decodes again only the few events before it whose fields the state holds
// (see reach), and every meta event.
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
        message_ = -1;
        at_ = 0;
        ticks_ = 0;
        states.clear();
        states.emplace_back();
        keepWalkState(states.back(), shadow_, 0);
        measureEnd_ = measure_;
        state_ = State::Recording;
    }

    // Gives up: the track is walked.
    void drop() { state_ = State::Off; }

    // A channel message was written: its timing from start, its status or first data byte at body,
    // its end at end. status is its status (as running status names it); twoData as its kind has.
    [[gnu::always_inline]] void channel(int32_t start, int32_t body, int32_t end, uint8_t status, bool twoData) {
        if (state_ != State::Recording) return;
        if (start != at_ || body - start != 1) [[unlikely]]
            return general(end, true, status, twoData);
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
        return true;
    }

    // Records the track as stored (start named its buffer and its size, the walk's limit) in one
    // pass to its END OF TRACK; used is its used length. False when the track must be walked. With
    // a report, also what the walk reports: the meta events met, a straight pass, the end state.
    bool recordStored(int32_t used, LoadWalk* report) {
        used_ = used;
        report_ = report;
        looped_ = false;
        if (report) report->metas.clear();
        // Each step reads at most four bytes: a track that ends closer than that to the end of
        // its buffer is walked.
        if (buf_ == nullptr || size_ < 4) return false;
        const uint8_t* const p = buf_;
        const uint8_t* const last = p + size_ - 4;
        const uint8_t* q = p;
        int64_t left = measureEnd_;  // ticks to the end of the measure
        uint8_t running = 0;         // the status running status names
        // The latest message of two data bytes: its index, then its status in the low byte; or -1.
        int64_t sync = -1;
        while (q <= last) {
            const uint8_t b = q[0];
            const uint8_t c = q[1];
            int64_t delay = b;
            const uint8_t* next = q + 2;
            if (b < 0xF0 && c < 0xF0) {
                // A channel message, with the scanner's checks of its bytes.
                const uint8_t* data = q + 1;  // its first data byte
                if (c >= 0x80) {
                    running = c;
                    ++data;
                }
                const int bytes = CHANNEL_DATA_BYTES[running >> 4];
                next = data + bytes;
                if (bytes == 0 || (data[0] | next[-1]) >= 0x80) return false;
                if (delay >= left) [[unlikely]] {
                    left = crossStored(int32_t(q - p), left, delay, sync);
                    if (left < 0) return false;
                }
                if (bytes == 2) sync = (int64_t{q - p} << 8) | running;
            } else if (b == 0xF8 || (b < 0xF0 && (c == 0xF8 || c == 0xF9))) {
                // A timing overflow, a timing byte with NO-OP or END MEASURE.
                if (b == 0xF8) {
                    delay = MAX_PLAIN_STEP;
                    next = q + 1;
                }
                if (delay >= left) [[unlikely]] {
                    left = crossStored(int32_t(q - p), left, delay, sync);
                    if (left < 0) return false;
                }
            } else {
                // A meta event or the END OF TRACK; anything else is walked.
                if (b >= 0xF0 || (c != 0xFF && c != 0xFC)) return false;
                at_ = int32_t(q - p);
                ticks_ = measureEnd_ - left;
                if (!storedOther(syncIndex(sync), uint8_t(sync))) return false;
                if (state_ == State::Ended) return true;
                q = p + at_;
                left = measureEnd_ - ticks_;
                continue;
            }
            left -= delay;
            q = next;
        }
        return false;
    }

    int track() const { return t_; }
    const uint8_t* buffer() const { return buf_; }
    int32_t size() const { return size_; }
    int64_t measureTicks() const { return measure_; }
    int32_t length() const { return at_; }  // bytes recorded

    // After a pass that ended: the state after the END OF TRACK (at it again) and the ticks walked.
    void keepEnd(IndexEnd& end) const {
        keepWalkState(end.state, shadow_, ticks_);
        end.state.index -= shadow_.event.length;
        end.lastByte = shadow_.lastByte;
        end.lengthBytes = shadow_.lengthBytes;
    }

    std::vector<WalkState> states;

private:
    enum class State { Off, Recording, Ended };

    // The timing byte of a channel message at i, the message after it.
    [[gnu::always_inline]] void channelStep(int32_t i, uint8_t status, bool twoData) {
        // The bytes are a timing byte and a status or data byte: the walk's byte check passes.
        const uint8_t delay = buf_[i];
        if (ticks_ + delay >= measureEnd_) [[unlikely]] {
            if (!cross(i, ticks_, delay, sync_, syncStatus_, message_)) return drop();
        }
        ticks_ += delay;
        if (twoData) {
            sync_ = i;
            syncStatus_ = status;
        }
        message_ = (int64_t{i} << 8) | status;
    }

    // The events written up to end, step by step from their bytes.
    void general(int32_t end, bool channel, uint8_t status, bool twoData) {
        const uint8_t* const p = buf_;
        int32_t i = at_;
        int64_t ticks = ticks_;
        // The timing before the event: overflows alone, timing bytes with a measure end.
        for (;;) {
            if (i + 1 >= end) return drop();
            const uint8_t b = p[i];
            int64_t delay = b;
            int32_t length = 2;
            if (b == 0xF8) {
                delay = MAX_PLAIN_STEP;
                length = 1;
            } else if (b >= 0xF0 || (p[i + 1] != 0xF8 && p[i + 1] != 0xF9)) {
                break;
            }
            if (ticks + delay >= measureEnd_ && !cross(i, ticks, delay, sync_, syncStatus_, message_)) return drop();
            ticks += delay;
            i += length;
        }
        ticks_ = ticks;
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
        if (state_ != State::Recording || !reachStep(i, c == 0xFC, sync_, syncStatus_, message_)) return false;
        if (scanQuietInline(t_, shadow_) != SCAN_OK || shadow_.reported) return false;
        const EventRecord& e = shadow_.event;
        ticks_ += e.delay;
        if (c == 0xFC) {
            if (!(e.flags & EV_END_OF_TRACK) || e.data1 != 0xFC) return false;
            state_ = State::Ended;
            return shadow_.cursor.index == end;
        }
        // A loop is simulated by the walk.
        if (!(e.flags & EV_META) || isLoopCommand(e)) return false;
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

    // The shadow to the state before the step at i (a track command or meta event, or the END OF
    // TRACK when end), kept as an entry when the step is the END OF TRACK or reaches the measure's end.
    bool reachStep(int32_t i, bool end, int32_t sync, uint8_t syncStatus, int64_t message = -1) {
        if (end || ticks_ + buf_[i] >= measureEnd_) return cross(i, ticks_, buf_[i], sync, syncStatus, message);
        return reach(i, sync, syncStatus, message);
    }

    // The step at i (ticks before it, delay its ticks) reaches the measure's end: the state before
    // it is an entry.
    [[gnu::noinline]] bool cross(int32_t i, int64_t ticks, int64_t delay, int32_t sync, uint8_t syncStatus,
                                 int64_t message = -1) {
        if (!reach(i, sync, syncStatus, message)) return false;
        states.emplace_back();
        keepWalkState(states.back(), shadow_, ticks);
        measureEnd_ = ((ticks + delay) / measure_ + 1) * measure_;
        return true;
    }

    static int32_t syncIndex(int64_t sync) { return sync < 0 ? -1 : int32_t(sync >> 8); }

    // The step at i of a stored track reaches the measure's end, left ticks away: as cross. The
    // ticks then left to the next measure's end, or -1 when the track must be walked.
    [[gnu::noinline]] int64_t crossStored(int32_t i, int64_t left, int64_t delay, int64_t sync) {
        const int64_t ticks = measureEnd_ - left;
        if (!cross(i, ticks, delay, syncIndex(sync), uint8_t(sync))) return -1;
        return measureEnd_ - ticks;
    }

    // The meta event or END OF TRACK of a stored track at at_ (ticks_ before it), decoded by the
    // shadow walk; at_ and ticks_ move past it. False when the track must be walked.
    [[gnu::noinline]] bool storedOther(int32_t sync, uint8_t syncStatus) {
        const int32_t i = at_;
        const bool end = buf_[i + 1] == 0xFC;
        if (!reachStep(i, end, sync, syncStatus)) return false;
        TrackScan& s = shadow_;
        if (scanQuietInline(t_, s) != SCAN_OK || s.reported) return false;
        const EventRecord& e = s.event;
        if (end) {
            if (!(e.flags & EV_END_OF_TRACK) || e.data1 != 0xFC || ticks_ >= INT32_MAX) return false;
            ticks_ += e.delay;
            at_ = s.cursor.index;
            state_ = State::Ended;
            if (report_) {
                report_->end = s;
                report_->end.cursor.index -= e.length;
                report_->straight = !looped_ && int64_t{report_->end.cursor.index} + e.length == used_;
            }
            return true;
        }
        if (!(e.flags & EV_META) || isLoopCommand(e)) return false;
        if (report_) report_->seen(e, s.dataPosition, used_, looped_);
        ticks_ += e.delay;
        at_ = s.cursor.index;
        return true;
    }

    // Only channel messages and marks come between the shadow and a step it must reach: the
    // scanner's common path decodes them (on anything else the record may be left changed, and
    // the recording gives up).
    bool shadowStep() {
        TrackScan& s = shadow_;
        scanfast::FastScan f;
        if (!scanfast::fastScanPossible(s.cursor) ||
            !scanfast::decodeFastInPlace<false>(s.cursor, s.event, s.statusReset, f) || f.result != SCAN_OK)
            return false;
        s.lastByte = f.lastByte;
        s.lengthBytes = f.lengthBytes;
        s.written |= f.written;
        if (f.clearReset) s.statusReset = false;
        return !(s.event.flags & (EV_END_OF_TRACK | EV_TRACK_COMMAND | EV_META));
    }

    // Brings the shadow walk to the state before the step at i. The shadow has passed every meta
    // event before i, so the steps between are channel messages and marks (timing overflows,
    // timing bytes with NO-OP or END MEASURE); sync is the latest message of two data bytes
    // before i, with its status. Of these steps only three are decoded: that message, the last
    // message after it (it sets every field the messages between set, its running status the
    // one they leave) and the last mark after that (likewise for marks). message, when known, is
    // the last message before i (its index, then its status in the low byte), else -1.
    [[gnu::noinline]] bool reach(int32_t i, int32_t sync, uint8_t syncStatus, int64_t message = -1) {
        TrackScan& s = shadow_;
        int32_t& k = s.cursor.index;
        // Up to the first message after a meta event the status-reset bit is set: step by step.
        while (k < i && s.statusReset)
            if (!shadowStep()) return false;
        if (sync >= k && sync < i) {
            k = sync;
            s.event.lastStatus = syncStatus;
            s.written |= WROTE_CHANNEL | WROTE_LAST_STATUS;
            if (!shadowStep()) return false;
        }
        if (message >= 0) {
            // Marks alone follow the message: the last of them is decoded.
            const int32_t at = syncIndex(message);
            if (at >= k && at < i && !decodeMessage(at, uint8_t(message))) return false;
            int32_t mark = -1;
            for (int32_t j = k; j < i;) {
                const int32_t length = markLength(j, i);
                if (length == 0) return false;
                mark = j;
                j += length;
            }
            if (mark >= 0) passMark(mark);
            return k == i;
        }
        int32_t last = -1, mark = -1;
        uint8_t running = s.event.lastStatus, messageStatus = 0;
        for (int32_t j = k; j < i;) {
            const uint8_t b = buf_[j];
            if (b == 0xF8) {
                mark = j++;
                continue;
            }
            const uint8_t c = j + 1 < i ? buf_[j + 1] : 0xFF;
            if (b >= 0xF0 || c >= 0xF0) {
                if (b >= 0xF0 || (c != 0xF8 && c != 0xF9)) return false;
                mark = j;
                j += 2;
                continue;
            }
            if (c >= 0x80) running = c;
            last = j;
            messageStatus = running;
            mark = -1;
            j += (c >= 0x80 ? 2 : 1) + channelDataBytes(running);
        }
        if (last >= 0 && !decodeMessage(last, messageStatus)) return false;
        if (mark >= 0) passMark(mark);
        return k == i;
    }

    // The shadow decodes the message at j (of this status, as running status names it) again.
    bool decodeMessage(int32_t j, uint8_t status) {
        if (channelDataBytes(status) == 0) return false;
        TrackScan& s = shadow_;
        s.cursor.index = j;
        s.event.lastStatus = status;
        s.written |= WROTE_CHANNEL | WROTE_LAST_STATUS;
        return shadowStep();
    }

    // The bytes of a timing overflow, or of a timing byte with NO-OP or END MEASURE, at j before
    // i; else 0.
    int32_t markLength(int32_t j, int32_t i) const {
        if (buf_[j] == 0xF8) return 1;
        return j + 1 < i && buf_[j] < 0xF0 && (buf_[j + 1] == 0xF8 || buf_[j + 1] == 0xF9) ? 2 : 0;
    }

    // The mark at j (a timing overflow, or a timing byte with NO-OP or END MEASURE) decoded into
    // the shadow as the scanner decodes it: its timing, its mark byte, its length, its flag.
    void passMark(int32_t j) {
        TrackScan& s = shadow_;
        EventRecord& e = s.event;
        const bool overflow = buf_[j] == 0xF8;
        e.delay = overflow ? int32_t{MAX_PLAIN_STEP} : buf_[j];
        e.data1 = overflow ? uint8_t{0xF8} : buf_[j + 1];
        e.length = overflow ? 1 : 2;
        e.flags = uint8_t((e.flags & (EV_EDITOR_1 | EV_EDITOR_2)) | EV_MARK);
        s.lastByte = e.data1;
        s.lengthBytes = 1;
        s.cursor.index = j + e.length;
    }

    int t_ = 0;
    const uint8_t* buf_ = nullptr;
    int32_t size_ = 0;
    int64_t measure_ = 1;
    TrackScan shadow_;   // the walk's state at shadow_.cursor.index, a step's start
    int32_t sync_ = -1;  // the latest message of two data bytes, or -1
    int64_t message_ = -1;  // the latest message: its index, then its status in the low byte; or -1
    uint8_t syncStatus_ = 0;
    int32_t at_ = 0;     // bytes recorded
    int64_t ticks_ = 0;  // ticks walked
    int64_t measureEnd_ = 1;  // the end of the measure the walk is in
    State state_ = State::Off;
    int32_t used_ = 0;  // a stored track's used length, its report and what the report must know
    LoadWalk* report_ = nullptr;
    bool looped_ = false;
};

}  // namespace vrl

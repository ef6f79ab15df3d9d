// The types of the values real-time threads read while their setters (sequencer/song_values.h)
// change them.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrl {

// One song value that real-time threads read. Any thread reads it; only the setters write it.
template <typename T>
class SongValue {
public:
    constexpr SongValue(T v = T{}) noexcept : value_(v) {}
    SongValue(const SongValue&) = delete;
    SongValue& operator=(const SongValue&) = delete;
    operator T() const noexcept { return value_.load(std::memory_order_acquire); }
    T load() const noexcept { return value_.load(std::memory_order_acquire); }

private:
    friend struct SongValueWriter;
    std::atomic<T> value_;
};

void setTrackMeasures(int t, uint16_t measures);

// A track's measure count (TrackCursor::measures): counts on the window thread, a Song Position
// Pointer on the MIDI input thread and a take's end set it while the window thread draws it. Any
// thread reads it; only setTrackMeasures sets it. A copy of a cursor carries the count along.
class MeasureCount {
public:
    MeasureCount() noexcept = default;
    MeasureCount(const MeasureCount& other) noexcept : value_(other.load()) {}
    MeasureCount& operator=(const MeasureCount& other) noexcept {
        value_.store(other.load(), std::memory_order_release);
        return *this;
    }
    operator uint16_t() const noexcept { return load(); }
    uint16_t load() const noexcept { return value_.load(std::memory_order_acquire); }

private:
    friend void setTrackMeasures(int t, uint16_t measures);
    std::atomic<uint16_t> value_{0};
};

}  // namespace vrl

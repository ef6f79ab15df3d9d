// Track buffer sizes: what the settings record stores and the track store allocates.
#pragma once

#include <cstdint>

namespace vrl {

constexpr int32_t DEFAULT_TRACK_SIZE = 40000;
constexpr int32_t TRACK_SIZE_MIN = 1000;    // the range the Set Track Size dialog allows
constexpr int32_t TRACK_SIZE_MAX = 999999;

// A track buffer size as allocated: sizes outside TRACK_SIZE_MIN..TRACK_SIZE_MAX take the default.
constexpr int32_t validTrackSize(int32_t size) {
    return size >= TRACK_SIZE_MIN && size <= TRACK_SIZE_MAX ? size : DEFAULT_TRACK_SIZE;
}

}  // namespace vrl

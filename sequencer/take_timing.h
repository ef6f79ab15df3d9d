// The timing a take writes between two of its ticks: the bar lines it passes become END MEASURE marks.
#pragma once

#include <cstdint>

namespace vrl {

// Walks the timing from tick `from` to tick `to` of a take whose measures are `bar` ticks long (bar
// lines at multiples of `bar` from the take's start): for every bar line after `from` up to and including
// `to` its delay (0xF8 for each 240 ticks, then the timing byte) and 0xF9, so that an event exactly on a
// bar line follows its mark; then 0xF8 for each 240 ticks of the rest. Calls put(byte) for each byte and
// returns the rest below 240, the timing byte of what follows.
template <typename Put>
int32_t walkTakeTiming(int32_t from, int32_t to, int32_t bar, Put&& put) {
    int32_t pos = from;
    if (bar > 0 && to > from) {
        for (int32_t line = (from / bar + 1) * bar; line <= to; line += bar) {
            int32_t d = line - pos;
            for (; d >= 240; d -= 240) put(uint8_t(0xF8));
            put(uint8_t(d));
            put(uint8_t(0xF9));
            pos = line;
        }
    }
    int32_t d = to > pos ? to - pos : 0;
    for (; d >= 240; d -= 240) put(uint8_t(0xF8));
    return d;
}

// Bytes walkTakeTiming writes, the closing timing byte not counted.
inline int32_t takeTimingSize(int32_t from, int32_t to, int32_t bar) {
    int32_t n = 0;
    (void)walkTakeTiming(from, to, bar, [&](uint8_t) { ++n; });
    return n;
}

}  // namespace vrl

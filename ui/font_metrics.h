// The font measures the program uses.
#pragma once

#include <cstdint>

namespace vrl {

// The system's font metrics, the four measures the program uses.
struct FontMetrics {
    int16_t averageCharWidth = 8;
    int16_t maxBaselineExtent = 16;
    int16_t emInc = 8;
    int16_t maxDescender = 4;
};

}  // namespace vrl

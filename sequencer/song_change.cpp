#include "sequencer/song_change.h"

#include <atomic>

namespace vrl {

namespace {
std::atomic<uint32_t> generation{0};
}  // namespace

void trackChanged(int /*t*/) { generation.fetch_add(1, std::memory_order_acq_rel); }

uint32_t songGeneration() { return generation.load(std::memory_order_acquire); }

}  // namespace vrl

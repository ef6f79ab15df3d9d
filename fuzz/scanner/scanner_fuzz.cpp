// libFuzzer target: scanNext over arbitrary track bytes in both buffer modes.
// The first byte picks the mode and the cursor; the rest is the track, in a buffer of its exact size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sequencer/scanner.h"
#include "sequencer/track_store.h"
#include "ui/msgbox.h"

namespace {

int silentBox(char, vrl::Hwnd, const std::string&, const std::string&) { return vrl::MB_RESULT_OK; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vrl;
    static const bool ready = [] {
        setMessageBoxBackend(silentBox);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t source = (data[0] & 1) ? SOURCE_SMF : SOURCE_TRACK;
    const int t = (data[0] >> 1) % (CURSOR_SCRATCH + 1) == CURSOR_INPUT ? CURSOR_SCRATCH : (data[0] >> 1) % (CURSOR_SCRATCH + 1);
    const size_t n = size - 1;
    auto* track = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
    if (n != 0) std::memcpy(track, data + 1, n);
    pointCursor(t, track, static_cast<int32_t>(n), source);
    scanner.statusResetMask.store(data[0] & 0x80 ? 0xFFFFFFFFu : 0u);
    current[t] = EventRecord{};
    for (size_t guard = 0; guard <= n; ++guard) {
        const int32_t before = cursor[t].index;
        const int rc = scanNext(t);
        if (cursor[t].index > static_cast<int32_t>(n)) std::abort();
        if (rc == SCAN_END_OF_BUFFER) break;
        if (cursor[t].index <= before) std::abort();  // every scan moves on
    }
    std::free(track);
    return 0;
}

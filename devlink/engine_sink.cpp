// The engine's sink while none is set.
#include "devlink/engine_sink.h"

#include <atomic>

namespace vrl {

namespace {

// Stands in for a real sink by refusing notifications and commands and reporting windows closed,
// so callers need no null check.
class SilentSink final : public EngineSink {
public:
    int box(char, EngineWindow, const char*) override { return BOX_OK; }
    bool notify(EngineWindow, uint32_t, uintptr_t, uintptr_t) override { return false; }
    bool command(EngineWindow, EngineCommand) override { return false; }
    bool isOpen(EngineWindow) override { return false; }
    void setTitle(const char*) override {}
};

SilentSink silent;
std::atomic<EngineSink*> current{&silent};

}  // namespace

EngineSink& engineSink() { return *current.load(std::memory_order_acquire); }

// Release pairs with the acquire load above, so a thread that gets the new pointer also sees the
// sink's construction; the replaced sink is not deleted.
void setEngineSink(EngineSink* sink) { current.store(sink ? sink : &silent, std::memory_order_release); }

}  // namespace vrl

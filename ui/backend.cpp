// The built-in backend used until another is installed: no display, loops wait on the queue.
#include "ui/backend.h"

#include "ui/font_metrics.h"

namespace vrl {

namespace {

class NullBackend : public UiBackend {
public:
    void runLoop(LoopFrame& frame) override {
        while (!frame.done) {
            int32_t next = fireDueTimers();
            if (frame.done) break;
            if (!dispatchOneMessage()) waitForMessage(next < 0 ? 50 : (next > 50 ? 50 : next));
        }
    }
    void endLoop(LoopFrame&) override {}
};

NullBackend nullBackend;
UiBackend* current = &nullBackend;

}  // namespace

FontMetrics UiBackend::fontMetrics(bool) { return FontMetrics{}; }

UiBackend& uiBackend() { return *current; }

void setUiBackend(UiBackend* backend) { current = backend ? backend : &nullBackend; }

}  // namespace vrl

// The hooks of setDeviceLinkHooks, for the link's own files.
#pragma once

#include <cstdint>


namespace vrl {

// The registered software command (nothing when none is registered).
void linkSoftCommand(uint8_t command);
// An error box of the link, formatted as printf does.
void linkBoxf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vrl

// Each thread's own connection to the driver socket.
#pragma once

#include <cstdint>

namespace vrl {

// Answer used when a thread has no working connection to the driver.
constexpr uint32_t LINK_NOT_CONNECTED = 0xFFFF;

struct LinkConnection {
    int32_t fd = -1;
    uint32_t generation = 0;
};

// The calling thread's connection, connected on first use after the device was opened (fd -1
// when the link is closed or simulated, or the driver cannot be reached).
LinkConnection& threadConnection();
// True between an open (driver or simulated) and the close.
bool deviceLinkOpen();
// Drops the calling thread's connection (after a broken request).
void dropThreadConnection();

}  // namespace vrl

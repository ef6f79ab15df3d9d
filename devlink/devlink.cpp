// Placeholder until the device link lands: behaves as a simulated interface that drops output.
#include "devlink/devlink.h"

namespace vrl {

DeviceLinkState devlink;

void sendByte(uint8_t, int) {}
uint32_t sendCommand(uint8_t command, uint8_t) {
    devlink.lastCommand = command;
    return 0;
}
void waitMilliseconds(uint32_t) {}
uint8_t readInputByte() { return 0xFE; }
void traceLine(const char*) {}

}  // namespace vrl

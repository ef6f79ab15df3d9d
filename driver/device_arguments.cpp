#include "driver/driver_internal.h"

namespace vrl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

uint32_t digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return static_cast<uint32_t>(u - 'A' + 10);
}

// Reads hexadecimal digits up to a blank or the end; wraps like the 16-bit original.
uint32_t readHex(const char*& p) {
    uint32_t value = 0;
    for (; *p != '\0' && !isBlank(*p); ++p) value = (value * 16u + digitValue(*p)) & 0xFFFFu;
    return value;
}

}  // namespace

// Parses the DEVICE= argument text: file name, then IRQ and base port in hexadecimal.
DeviceArguments parseDeviceArguments(const char* text) {
    DeviceArguments args;
    if (text == nullptr) return args;
    const char* p = text;
    while (*p != '\0' && !isBlank(*p)) ++p;
    while (isBlank(*p)) ++p;
    if (*p == '\0') return args;
    uint32_t irq = readHex(p);
    while (isBlank(*p)) ++p;
    uint32_t base = readHex(p);
    if (irq < 1 || irq > 15) {
        args.valid = false;
        return args;
    }
    args.irq = static_cast<uint8_t>(irq);
    if (base != 0) args.base = static_cast<uint16_t>(base);  // an IRQ without a port keeps 0x330
    return args;
}

}  // namespace vrl

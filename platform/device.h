// Devices by name and the user's runtime directory.
#pragma once

#include <cstdint>
#include <string>

namespace vrl {

// Open results, in the system's numbering of open failures.
constexpr int DEVICE_OK = 0;
constexpr int DEVICE_NOT_FOUND = 2;          // no such file, or no driver listening
constexpr int DEVICE_ACCESS_DENIED = 5;
constexpr int DEVICE_SHARING_VIOLATION = 32; // opened exclusively by another process
constexpr int DEVICE_OPEN_FAILED = 110;

// The user's private runtime directory: $XDG_RUNTIME_DIR, else /tmp/vorlane-<uid> created mode
// 0700. A directory that is not a directory, not the user's own or open to others is refused.
[[nodiscard]] int runtimeDirectory(std::string& directory);
// The driver socket: <runtime directory>/VORLANE$; empty when the directory is refused.
std::string driverSocketPath();

enum class DeviceKind : uint8_t { None, Driver, File, Timer };

struct Device {
    DeviceKind kind = DeviceKind::None;
    int fd = -1;  // the connected driver socket or the open file; -1 for the timer
};

// Opens a device by name: "VORLANE$" connects to the driver socket (socketPath, or the default
// path when empty), "TIMER0$" is the timer, any other name is an existing file opened for reading
// and writing (exclusive: no other process may hold it open exclusively at the same time).
[[nodiscard]] int openDevice(const char* name, bool exclusive, Device& device, const std::string& socketPath = {});
void closeDevice(Device& device);

// Connects a Unix stream socket to path; returns the fd, or -1 with a DEVICE_ code in *error. A
// server that runs as another user is refused (DEVICE_ACCESS_DENIED) before anything is sent.
int connectSocket(const std::string& path, int* error);
// True when the peer of a connected Unix socket runs as this process's effective user.
[[nodiscard]] bool peerIsOwnUser(int fd);

// Timer device requests (category 0x80): 2 resolution, 3 counter, 5 wait; other functions fail.
constexpr uint8_t TIMER_SET_RESOLUTION = 2;
constexpr uint8_t TIMER_GET_COUNTER = 3;
constexpr uint8_t TIMER_WAIT = 5;
// 0 when done; for TIMER_GET_COUNTER *value receives the counter; TIMER_WAIT blocks parameter ms.
[[nodiscard]] int timerRequest(const Device& timer, uint8_t function, uint32_t parameter, uint32_t* value = nullptr);

}  // namespace vrl

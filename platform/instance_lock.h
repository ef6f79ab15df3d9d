// The single-instance lock: an flock on a lock file, released by the system when the process dies.
#pragma once

#include <string>

namespace vrl {

constexpr int INSTANCE_OK = 0;
constexpr int INSTANCE_ACTIVE = 285;   // another process holds the lock (the duplicate-name code)
constexpr int INSTANCE_NO_FILE = 110;  // the lock file cannot be made

struct InstanceLock {
    int fd = -1;
};

// Takes <directory>/<name>.lock (directory empty: the runtime directory). Never waits.
[[nodiscard]] int acquireInstanceLock(InstanceLock& lock, const std::string& name = "vrlnpm",
                                      const std::string& directory = {});
void releaseInstanceLock(InstanceLock& lock);

}  // namespace vrl

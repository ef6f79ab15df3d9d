// Runs a piece of a test in a forked child: a second process for the driver.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace vrl {

// Runs fn in a forked child (a second process) and returns the statuses it reports.
template <typename Fn>
std::vector<uint16_t> inChild(Fn fn) {
    int p[2];
    if (pipe(p) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        ::close(p[0]);
        std::vector<uint16_t> out = fn();
        (void)!write(p[1], out.data(), out.size() * sizeof(uint16_t));
        _exit(0);
    }
    ::close(p[1]);
    std::vector<uint16_t> got;
    uint16_t v;
    while (read(p[0], &v, sizeof(v)) == sizeof(v)) got.push_back(v);
    ::close(p[0]);
    waitpid(child, nullptr, 0);
    return got;
}

}  // namespace vrl

// Each thread's own connection to the driver socket.
#pragma once

#include <cstdint>
#include <string>

#include "devlink/link_state.h"
#include "devproto/client.h"

namespace vrl {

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
// The program's answer for a request's result; a broken connection, or a driver that does not know
// this program (a new driver after the old one ended), marks the link lost (noteLinkLost) and
// answers LINK_NOT_CONNECTED.
uint32_t requestAnswer(const DeviceResult& r, bool read);
// Opens the driver's device (socketPath, or the default path when empty) exclusively on the calling
// thread's connection; 0, a DEVICE_ open code, or the driver's open status word.
[[nodiscard]] int openDeviceLink(const std::string& socketPath);
// Uses the simulated interface: nothing is sent, commands go to the software MPU, waits to the timer.
void openSimulatedLink();
// Closes the device (or the simulation). Threads' connections are dropped as they next use the link.
void closeDeviceLink();
// Connects the calling thread to the driver ahead of its first request and waits for one answer on
// the connection, so that the driver's thread for it is running (real-time threads call it before
// their timing starts).
void prepareLinkThread();
// The socket of the last open (empty before one).
std::string linkSocketPath();
// True on the thread that opened the device (the program's window thread): it reopens a lost link.
bool onOpeningThread();
// The first call after the link worked posts UM_LINK_LOST to the owner of the link's boxes.
// Any thread; never blocks.
void noteLinkLost();

}  // namespace vrl

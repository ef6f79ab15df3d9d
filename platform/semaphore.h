// Named mutex and event semaphores, keyed by their \SEM32\... names (case-insensitive), in-process.
// All calls are thread-safe; waits block only the calling thread.
#pragma once

#include <cstdint>

namespace vrl {

// Results, in the system's numbering.
constexpr int SEM_OK = 0;
constexpr int SEM_INVALID_HANDLE = 6;
constexpr int SEM_INVALID_NAME = 123;
constexpr int SEM_NOT_FOUND = 187;
constexpr int SEM_DUPLICATE_NAME = 285;
constexpr int SEM_NOT_OWNER = 288;
constexpr int SEM_ALREADY_POSTED = 299;
constexpr int SEM_ALREADY_RESET = 300;
constexpr int SEM_TIMEOUT = 640;

constexpr uint32_t SEM_INDEFINITE_WAIT = 0xFFFFFFFF;

struct MutexSem;
struct EventSem;

// Creates a named semaphore (SEM_DUPLICATE_NAME when the name exists) or opens an existing one.
[[nodiscard]] int createMutexSem(const char* name, MutexSem*& sem);
[[nodiscard]] int openMutexSem(const char* name, MutexSem*& sem);
// Takes the mutex; the owning thread may take it again (each request needs a release).
[[nodiscard]] int requestMutexSem(MutexSem* sem, uint32_t timeoutMs = SEM_INDEFINITE_WAIT);
int releaseMutexSem(MutexSem* sem);
// True when the calling thread owns the mutex.
bool mutexSemOwned(MutexSem* sem);
int closeMutexSem(MutexSem* sem);

// Event semaphores start reset.
[[nodiscard]] int createEventSem(const char* name, EventSem*& sem);
[[nodiscard]] int openEventSem(const char* name, EventSem*& sem);
// Posts (wakes every waiter); SEM_ALREADY_POSTED when it was posted, the post still counted.
int postEventSem(EventSem* sem);
// Resets; *postCount receives the posts since the last reset. SEM_ALREADY_RESET when it was reset.
int resetEventSem(EventSem* sem, uint32_t* postCount = nullptr);
// Waits until posted; SEM_TIMEOUT after timeoutMs.
[[nodiscard]] int waitEventSem(EventSem* sem, uint32_t timeoutMs = SEM_INDEFINITE_WAIT);
int closeEventSem(EventSem* sem);

}  // namespace vrl

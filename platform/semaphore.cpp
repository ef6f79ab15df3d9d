/*
 * Named mutex and event semaphores for the threads of this process, found through one map for each
 * kind. Creating and opening hand out a shared pointer and count the opens; the close that brings
 * the count to zero deletes the object. registryMutex guards the maps and the open counts, while
 * each semaphore's own mutex guards its state, and the two are not held together.
 */
#include "platform/semaphore.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vrl {

struct MutexSem {
    std::string name;
    int opens = 1;
    std::mutex mutex;
    std::condition_variable released;
    // Means something only while depth is above 0.
    std::thread::id owner;
    uint32_t depth = 0;
};

struct EventSem {
    std::string name;
    int opens = 1;
    std::mutex mutex;
    std::condition_variable posted;
    bool isPosted = false;
    uint32_t postCount = 0;
    uint64_t generation = 0;  // bumped by each post, so a waiter sees a post followed by a reset
};

namespace {

// Never destroyed: semaphores left open end with the process, still reachable.
std::mutex registryMutex;
std::map<std::string, MutexSem*>& mutexes = *new std::map<std::string, MutexSem*>;
std::map<std::string, EventSem*>& events = *new std::map<std::string, EventSem*>;

// The registry key: upper case; names must begin with \SEM32\ (the system's rule).
bool keyFor(const char* name, std::string& key) {
    if (name == nullptr) return false;
    key = name;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The prefix is 7 characters long, so the size test asks for at least one character after it.
    return key.rfind("\\SEM32\\", 0) == 0 && key.size() > 7;
}

// Fails on a name already in the table instead of opening it. Keys are upper case, so names that
// differ only in the case of their letters a to z are duplicates. On failure sem is left null.
template <typename Sem>
int create(std::map<std::string, Sem*>& table, const char* name, Sem*& sem) {
    sem = nullptr;
    std::string key;
    if (!keyFor(name, key)) return SEM_INVALID_NAME;
    std::lock_guard<std::mutex> lock(registryMutex);
    if (table.count(key) != 0) return SEM_DUPLICATE_NAME;
    sem = new Sem;
    sem->name = key;
    table[key] = sem;
    return SEM_OK;
}

template <typename Sem>
int open(std::map<std::string, Sem*>& table, const char* name, Sem*& sem) {
    sem = nullptr;
    std::string key;
    if (!keyFor(name, key)) return SEM_INVALID_NAME;
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = table.find(key);
    if (it == table.end()) return SEM_NOT_FOUND;
    sem = it->second;
    ++sem->opens;
    return SEM_OK;
}

// The last close deletes the semaphore, so no thread may still be waiting on it or use the pointer
// afterwards. The name is read from sem itself, so the pointer must still be live here too.
template <typename Sem>
int closeSem(std::map<std::string, Sem*>& table, Sem* sem) {
    if (sem == nullptr) return SEM_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = table.find(sem->name);
    if (it == table.end() || it->second != sem) return SEM_INVALID_HANDLE;
    if (--sem->opens == 0) {
        table.erase(it);
        delete sem;
    }
    return SEM_OK;
}

}  // namespace

int createMutexSem(const char* name, MutexSem*& sem) { return create(mutexes, name, sem); }
int openMutexSem(const char* name, MutexSem*& sem) { return open(mutexes, name, sem); }
int closeMutexSem(MutexSem* sem) { return closeSem(mutexes, sem); }

int requestMutexSem(MutexSem* sem, uint32_t timeoutMs) {
    if (sem == nullptr) return SEM_INVALID_HANDLE;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(sem->mutex);
    // The owner may take the semaphore again without waiting; each further request needs a release
    // of its own.
    if (sem->depth > 0 && sem->owner == self) {
        ++sem->depth;
        return SEM_OK;
    }
    auto free = [&] { return sem->depth == 0; };
    // Both waits test depth again after a wake-up, so a stray wake-up does not grant ownership. A
    // timeout of 0 returns SEM_TIMEOUT at once if another thread is the owner.
    if (timeoutMs == SEM_INDEFINITE_WAIT) {
        sem->released.wait(lock, free);
    } else if (!sem->released.wait_for(lock, std::chrono::milliseconds(timeoutMs), free)) {
        return SEM_TIMEOUT;
    }
    sem->owner = self;
    sem->depth = 1;
    return SEM_OK;
}

int releaseMutexSem(MutexSem* sem) {
    if (sem == nullptr) return SEM_INVALID_HANDLE;
    std::unique_lock<std::mutex> lock(sem->mutex);
    if (sem->depth == 0 || sem->owner != std::this_thread::get_id()) return SEM_NOT_OWNER;
    // Only the release that matches the first request frees the semaphore: after three requests,
    // two releases leave it owned at depth 1.
    if (--sem->depth == 0) {
        sem->owner = std::thread::id();
        lock.unlock();
        // One waiter is enough, since only one thread can become the owner.
        sem->released.notify_one();
    }
    return SEM_OK;
}

bool mutexSemOwned(MutexSem* sem) {
    if (sem == nullptr) return false;
    std::lock_guard<std::mutex> lock(sem->mutex);
    return sem->depth > 0 && sem->owner == std::this_thread::get_id();
}

int createEventSem(const char* name, EventSem*& sem) { return create(events, name, sem); }
int openEventSem(const char* name, EventSem*& sem) { return open(events, name, sem); }
int closeEventSem(EventSem* sem) { return closeSem(events, sem); }

int postEventSem(EventSem* sem) {
    if (sem == nullptr) return SEM_INVALID_HANDLE;
    std::unique_lock<std::mutex> lock(sem->mutex);
    const bool was = sem->isPosted;
    sem->isPosted = true;
    ++sem->postCount;
    ++sem->generation;
    lock.unlock();
    sem->posted.notify_all();
    // SEM_ALREADY_POSTED is not a failure: the post was counted and waiters were woken all the
    // same.
    return was ? SEM_ALREADY_POSTED : SEM_OK;
}

int resetEventSem(EventSem* sem, uint32_t* postCount) {
    if (sem == nullptr) return SEM_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(sem->mutex);
    // The count is the number of posts since the last reset, and is handed out before it is
    // cleared.
    if (postCount != nullptr) *postCount = sem->postCount;
    const bool was = sem->isPosted;
    sem->isPosted = false;
    // generation is left alone, because waiters compare it with the value they started from.
    sem->postCount = 0;
    return was ? SEM_OK : SEM_ALREADY_RESET;
}

int waitEventSem(EventSem* sem, uint32_t timeoutMs) {
    if (sem == nullptr) return SEM_INVALID_HANDLE;
    std::unique_lock<std::mutex> lock(sem->mutex);
    // Suppose a wait starts at generation 4, and a post and a reset both happen before the waiter
    // runs again. isPosted is false by then, but generation is 5, so the wait still ends with
    // SEM_OK.
    const uint64_t start = sem->generation;
    auto ready = [&] { return sem->isPosted || sem->generation != start; };
    if (timeoutMs == SEM_INDEFINITE_WAIT) {
        sem->posted.wait(lock, ready);
        return SEM_OK;
    }
    return sem->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready) ? SEM_OK : SEM_TIMEOUT;
}

}  // namespace vrl

// Named semaphores and the single-instance lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/semaphore.h"
#include "platform/timer.h"

namespace vrl {
namespace {

TEST(Semaphores, NamesAreUniqueCaseInsensitiveAndChecked) {
    MutexSem* a = nullptr;
    MutexSem* b = nullptr;
    ASSERT_EQ(createMutexSem("\\SEM32\\TESTNAME.SEM", a), SEM_OK);
    EXPECT_EQ(createMutexSem("\\sem32\\testname.sem", b), SEM_DUPLICATE_NAME);
    // A failed create leaves the caller's pointer null.
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(openMutexSem("\\SEM32\\TestName.Sem", b), SEM_OK);
    // Opening by name gives the same object, not a copy. Create and open each count as one, so it
    // takes two closes to end it.
    EXPECT_EQ(a, b);
    EXPECT_EQ(openMutexSem("\\SEM32\\NONE.SEM", b), SEM_NOT_FOUND);
    EXPECT_EQ(createMutexSem("TESTNAME.SEM", b), SEM_INVALID_NAME);
    EXPECT_EQ(createMutexSem(nullptr, b), SEM_INVALID_NAME);
    EventSem* e = nullptr;
    EXPECT_EQ(createEventSem("\\SEM32\\TESTNAME.SEM", e), SEM_OK);  // kinds have their own names
    EXPECT_EQ(closeEventSem(e), SEM_OK);
    EXPECT_EQ(closeMutexSem(a), SEM_OK);
    EXPECT_EQ(closeMutexSem(a), SEM_OK);  // the second open
    // Succeeds only because both closes were made: after the first one the name would still be
    // taken.
    ASSERT_EQ(createMutexSem("\\SEM32\\TESTNAME.SEM", a), SEM_OK);  // the name is free again
    EXPECT_EQ(closeMutexSem(a), SEM_OK);
}

TEST(Semaphores, MutexIsRecursiveForItsOwnerAndExcludesOthers) {
    MutexSem* m = nullptr;
    ASSERT_EQ(createMutexSem("\\SEM32\\MPUTEST.SEM", m), SEM_OK);
    ASSERT_EQ(requestMutexSem(m), SEM_OK);
    // The owner may ask again without blocking, but each request needs a release of its own.
    ASSERT_EQ(requestMutexSem(m), SEM_OK);
    EXPECT_TRUE(mutexSemOwned(m));
    int other = -1;
    int otherAfter = -1;
    int otherRelease = -1;
    // Needs a thread of its own, because ownership belongs to a thread: the same request made here
    // would succeed at once. The results are plain ints, read only after the join.
    std::thread t([&] {
        other = requestMutexSem(m, 30);
        otherRelease = releaseMutexSem(m);
    });
    t.join();
    EXPECT_EQ(other, SEM_TIMEOUT);
    EXPECT_EQ(otherRelease, SEM_NOT_OWNER);
    EXPECT_EQ(releaseMutexSem(m), SEM_OK);
    EXPECT_TRUE(mutexSemOwned(m));  // one request still held
    // Atomic, because it is read while the waiter still runs.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        otherAfter = requestMutexSem(m, 10000);
        got = true;
        (void)releaseMutexSem(m);
    });
    // Gives the waiter time to reach its request. One of the two requests is still held here, so
    // it must not have got the mutex.
    sleepMilliseconds(20);
    EXPECT_FALSE(got.load());
    // The second release balances the second request and lets the waiter in.
    EXPECT_EQ(releaseMutexSem(m), SEM_OK);
    waiter.join();
    EXPECT_EQ(otherAfter, SEM_OK);
    EXPECT_FALSE(mutexSemOwned(m));
    EXPECT_EQ(releaseMutexSem(m), SEM_NOT_OWNER);
    EXPECT_EQ(closeMutexSem(m), SEM_OK);
}

TEST(Semaphores, EventPostWakesWaitersAndResetCountsPosts) {
    EventSem* e = nullptr;
    ASSERT_EQ(createEventSem("\\SEM32\\BCLICKTEST.SEM", e), SEM_OK);
    EXPECT_EQ(waitEventSem(e, 10), SEM_TIMEOUT);  // created reset
    int woke = -1;
    std::thread waiter([&] { woke = waitEventSem(e, 10000); });
    // Gives the waiter time to block, so that the post finds a thread to wake.
    sleepMilliseconds(10);
    EXPECT_EQ(postEventSem(e), SEM_OK);
    waiter.join();
    EXPECT_EQ(woke, SEM_OK);
    EXPECT_EQ(postEventSem(e), SEM_ALREADY_POSTED);
    EXPECT_EQ(waitEventSem(e, 0), SEM_OK);  // stays posted until reset
    uint32_t count = 0;
    EXPECT_EQ(resetEventSem(e, &count), SEM_OK);
    // Both posts since creation count, the one that woke the waiter and the one answered with
    // SEM_ALREADY_POSTED.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(resetEventSem(e, &count), SEM_ALREADY_RESET);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(waitEventSem(e, 10), SEM_TIMEOUT);
    // A post followed at once by a reset still wakes a waiter that was blocked.
    std::atomic<int> pulsed{-1};
    std::thread blocked([&] { pulsed = waitEventSem(e, 20000); });
    // A pulse sent before the thread blocks is lost on it, so pulses repeat until one gets
    // through. 500 rounds of 20 ms take about 10 s, less than the waiter's own 20 s limit.
    for (int i = 0; i < 500 && pulsed.load() == -1; ++i) {
        sleepMilliseconds(20);
        (void)postEventSem(e);
        (void)resetEventSem(e);
    }
    blocked.join();
    EXPECT_EQ(pulsed.load(), SEM_OK);
    EXPECT_EQ(closeEventSem(e), SEM_OK);
    EXPECT_EQ(postEventSem(nullptr), SEM_INVALID_HANDLE);
}

// Keeps the lock file in a temporary directory, away from a lock that a running program may hold
// under the same name.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vrl-lock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedAndADeadHolderReleases) {
    InstanceLock first;
    ASSERT_EQ(acquireInstanceLock(first, "vrlnpm", dir), INSTANCE_OK);
    InstanceLock second;
    // The lock also excludes a second holder within the same process, not just one in another.
    EXPECT_EQ(acquireInstanceLock(second, "vrlnpm", dir), INSTANCE_ACTIVE);
    releaseInstanceLock(first);
    EXPECT_EQ(acquireInstanceLock(second, "vrlnpm", dir), INSTANCE_OK);
    releaseInstanceLock(second);

    // A child process takes the lock and is killed without releasing it.
    int ready[2];
    // The child reports through the pipe once it has tried the lock. Without that the parent could
    // test the lock before the child holds it.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held;
        const char ok = acquireInstanceLock(held, "vrlnpm", dir) == INSTANCE_OK ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // Holds the lock until the signal ends the process.
        pause();
        // _exit leaves without running the exit handlers and destructors copied from the test
        // process.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    InstanceLock mine;
    EXPECT_EQ(acquireInstanceLock(mine, "vrlnpm", dir), INSTANCE_ACTIVE);
    // SIGKILL cannot be caught, so no release code runs in the child. Waiting for it makes sure
    // the process is gone, and its open files with it, before the lock is tried again.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(acquireInstanceLock(mine, "vrlnpm", dir), INSTANCE_OK);
    releaseInstanceLock(mine);
    close(ready[0]);
    close(ready[1]);
    // A directory that does not exist is not created; the call reports that it has no lock file.
    EXPECT_EQ(acquireInstanceLock(mine, "vrlnpm", dir + "/missing"), INSTANCE_NO_FILE);
}

}  // namespace
}  // namespace vrl

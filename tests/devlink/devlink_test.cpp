// The device link's send buffer, trace lines and simulated commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "platform/beep.h"
#include "ui/msgbox.h"
#include "tests/sequencer/engine_test_support.h"

namespace vrl::test {
namespace {

// Sends bytes and commands through the device link without a real device, then checks the buffers
// that were written and the trace lines that were kept. A message gathers byte by byte until a
// flushing mode ends it, while an open batch holds back those flushes so that several messages
// leave in one buffer. The fixture empties the trace before a test and closes the batch after it,
// because both outlive a single test. The last two tests leave the link and check the order of
// message boxes raised by a second thread while an earlier box is still open.
std::vector<std::string> traced() {
    std::vector<std::string> lines;
    takeTraceLines([](const char* line, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(line); },
                   &lines);
    return lines;
}

class DeviceLinkTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        traced();
        devlink.traceOpen = true;
    }

    void TearDown() override {
        endSendBatch();  // the batch state belongs to the thread, which runs every test
        EngineTest::TearDown();
    }

    // Copies the bytes under the record's mutex, so a comparison works on a snapshot even when a
    // second thread has been sending. Tests that read sent.buffers directly send from one thread
    // only.
    std::vector<std::vector<uint8_t>> buffers() {
        std::lock_guard<std::mutex> lock(sent.mutex);
        std::vector<std::vector<uint8_t>> out;
        for (const SentBuffer& b : sent.buffers) out.push_back(b.bytes);
        return out;
    }
};

TEST_F(DeviceLinkTest, FlushOfAnEmptyBufferSendsAndTracesNothing) {
    devlink.traceFlags = TRACE_OUTGOING;
    sendByte(0, SEND_FLUSH);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(traced().empty());
}

TEST_F(DeviceLinkTest, QueuedBytesAreTracedWithTheirIndexesAndOneWrite) {
    devlink.traceFlags = TRACE_OUTGOING;
    sendByte(0x90, SEND_QUEUE);
    sendByte(60, SEND_QUEUE);
    sendByte(100, SEND_QUEUE_FLUSH);
    auto lines = traced();
    ASSERT_EQ(lines.size(), 4u);
    // The number is padded to three places, so 60 appears as " 60". The index is the byte's place
    // in the buffer, counted from 0.
    EXPECT_EQ(lines[0], "\x05Put:144 Ndx:0");
    EXPECT_EQ(lines[1], "\x05Put: 60 Ndx:1");
    EXPECT_EQ(lines[2], "\x05Put:100 Ndx:2");
    EXPECT_EQ(lines[3], "Write 3 bytes; rc:0");
    ASSERT_EQ(sent.buffers.size(), 1u);
    EXPECT_EQ(sent.buffers[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));
}

TEST_F(DeviceLinkTest, AMessageLongerThanTheBufferGoesOutInPiecesNotPastItsEnd) {
    // Only byte 149 asks for a flush, so the first write must come from the buffer filling up: 150
    // bytes leave as 100 and then 50. The mask keeps each value below 128.
    for (int i = 0; i < 150; ++i) sendByte(uint8_t(i & 0x7F), i == 149 ? SEND_QUEUE_FLUSH : SEND_QUEUE);
    ASSERT_EQ(sent.buffers.size(), 2u);
    EXPECT_EQ(sent.buffers[0].bytes.size(), 100u);
    EXPECT_EQ(sent.buffers[1].bytes.size(), 50u);
}

TEST_F(DeviceLinkTest, TraceFullDropsTheFirstLineEndsWithTheNoticeAndBeepsOnce) {
    for (int i = 0; i < TRACE_LINES + 10; ++i) traceLine(("line " + std::to_string(i)).c_str());
    auto lines = traced();
    ASSERT_EQ(lines.size(), size_t(TRACE_LINES));
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), TRACE_FULL_TEXT);
    EXPECT_TRUE(devlink.traceFull);
    // Taking the lines does not reopen a full trace; it stays shut until clearTrace.
    traceLine("more");
    EXPECT_TRUE(traced().empty());
    auto beeps = recordedBeeps();
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].frequency, 840u);
    clearTrace();
    traceLine("after clear");
    EXPECT_EQ(traced().size(), 1u);
}

TEST_F(DeviceLinkTest, SimulatedCommandsAnswerZeroAndLeaveTheLastCommand) {
    // 0x3F is a marker: it must still be there after the command, which shows that a simulated
    // command does not record itself.
    devlink.lastCommand = 0x3F;
    EXPECT_EQ(sendCommand(MPU_RESET, 0), 0u);
    EXPECT_EQ(devlink.lastCommand, 0x3F);
    devlink.traceFlags = TRACE_COMMANDS;
    (void)sendCommand(MPU_SET_TEMPO, 120);
    (void)sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    auto lines = traced();
    ASSERT_EQ(lines.size(), 2u);
    // The literal is split after \x03 because C is a hexadecimal digit and would otherwise be read
    // as part of the escape. The "\x05Put" strings need no split, since P is not one.
    EXPECT_EQ(lines[0], "\x03" "Cmd E0 Data:120  ");
    EXPECT_EQ(lines[1], "\x03" "Cmd 94  ");
}

TEST_F(DeviceLinkTest, ZeroWaitReturnsAtOnce) {
    // The limit is 5 ms rather than zero, which leaves room for the clock calls and scheduling.
    int64_t t0 = monotonicNanoseconds();
    waitMilliseconds(0);
    EXPECT_LT(monotonicNanoseconds() - t0, 5000000);
}

TEST_F(DeviceLinkTest, ABatchSendsItsMessagesInOneBufferInTheirOrder) {
    beginSendBatch();
    sendByte(0x90, SEND_QUEUE);
    sendByte(60, SEND_QUEUE);
    sendByte(100, SEND_QUEUE_FLUSH);
    sendByte(0xF8, SEND_QUEUE_FLUSH);
    sendByte(0, SEND_FLUSH);  // the end of an END OF TRACK: still the same instant
    sendByte(0xC1, SEND_QUEUE);
    sendByte(5, SEND_QUEUE_FLUSH);
    // Neither SEND_QUEUE_FLUSH nor SEND_FLUSH writes while the batch is open; the six bytes wait
    // for flushSendBatch.
    EXPECT_TRUE(buffers().empty());
    flushSendBatch();
    EXPECT_EQ(buffers(), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100, 0xF8, 0xC1, 5}}));
    flushSendBatch();  // nothing queued: no request
    endSendBatch();
    sendByte(0xD2, SEND_QUEUE);
    sendByte(9, SEND_QUEUE_FLUSH);  // outside a batch every message goes out at its end again
    // Two buffers in all: the batch and the D2 message. The empty flush and endSendBatch added
    // none.
    EXPECT_EQ(buffers().size(), 2u);
}

TEST_F(DeviceLinkTest, ABatchNeverSplitsAMessageNorPassesTheBufferSize) {
    beginSendBatch();
    for (int i = 0; i < 40; ++i) {
        // sendRoom announces the whole message before its first byte. After 33 messages the buffer
        // holds 99 bytes and a further 3 would pass 100, so those 99 go out first and the other 7
        // messages make the 21 bytes of the second buffer.
        sendRoom(3);
        sendByte(uint8_t(0x90 | (i & 15)), SEND_QUEUE);
        sendByte(uint8_t(i), SEND_QUEUE);
        sendByte(100, SEND_QUEUE_FLUSH);
    }
    endSendBatch();
    auto b = buffers();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].size(), 99u);
    EXPECT_EQ(b[1].size(), 21u);
    std::vector<uint8_t> all = b[0];
    all.insert(all.end(), b[1].begin(), b[1].end());
    // Byte 1 of each message carries its number, so the joined buffers show that no message was
    // lost or moved. Message 33 starts at index 99, the first byte of the second buffer.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(all[size_t(i) * 3 + 1], i) << "message " << i;
}

// The batch stays open throughout, so each new buffer is due to the command or the wait just
// before the check. TearDown closes it.
TEST_F(DeviceLinkTest, CommandsAndWaitsOfTheBatchingThreadSendItsBytesFirst) {
    devlink.traceFlags = TRACE_COMMANDS;
    beginSendBatch();
    sendByte(0x80, SEND_QUEUE);
    sendByte(60, SEND_QUEUE);
    sendByte(0, SEND_QUEUE_FLUSH);
    (void)sendCommand(MPU_CLOCK_TO_HOST_OFF, 0);
    EXPECT_EQ(buffers().size(), 1u) << "the command went out before the bytes queued ahead of it";
    sendByte(0xF8, SEND_QUEUE_FLUSH);
    waitMilliseconds(1);
    EXPECT_EQ(buffers().size(), 2u) << "a wait did not end the instant";
    sendByte(0xF8, SEND_QUEUE_FLUSH);
    EXPECT_TRUE(waitUntilNanoseconds(monotonicNanoseconds() + 1000000, nullptr));
    EXPECT_EQ(buffers().size(), 3u);
}

TEST_F(DeviceLinkTest, AnotherThreadsMessageWaitsForTheBatchAndStaysWhole) {
    beginSendBatch();
    sendByte(0x90, SEND_QUEUE);
    sendByte(60, SEND_QUEUE);
    sendByte(100, SEND_QUEUE_FLUSH);
    std::atomic<bool> started{false}, queued{false};
    // `started` is set before the first sendByte and `queued` after it, so a thread held inside
    // that call shows as started but not queued.
    std::thread other([&] {
        started = true;
        sendByte(0xB3, SEND_QUEUE);
        queued = true;
        sendByte(64, SEND_QUEUE);
        sendByte(0, SEND_QUEUE_FLUSH);
    });
    while (!started) std::this_thread::yield();
    sleepMilliseconds(50);
    EXPECT_FALSE(queued) << "another thread queued into the open batch";
    sendByte(0x91, SEND_QUEUE);
    sendByte(62, SEND_QUEUE);
    sendByte(90, SEND_QUEUE_FLUSH);
    // The flush has to come before the join: the other thread waits for this batch, and joining it
    // first would wait for a thread that cannot go on.
    flushSendBatch();
    other.join();
    EXPECT_EQ(buffers(), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100, 0x91, 62, 90}, {0xB3, 64, 0}}));
}

// The input thread's boxes while the user still reads an earlier one: the ones that differ follow
// it in their order, a repeat of one waiting or open is not shown twice.
TEST_F(DeviceLinkTest, BoxesAsideWhileOneIsOpenFollowItInOrder) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::string> shown;
    // The backend records the box and then blocks until release, standing in for a user who has
    // not answered. It holds references to locals of this test, so it is replaced at the end,
    // before they go away.
    setMessageBoxBackend([&](char kind, Hwnd, const std::string&, const std::string& text) {
        std::unique_lock<std::mutex> lock(m);
        shown.push_back(std::string(1, kind) + ": " + text);
        cv.notify_all();
        cv.wait(lock, [&] { return release; });  // the user reads the first box
        return MB_RESULT_OK;
    });
    std::thread input([] {
        showBoxAside('E', EngineWindow::Main, "Incoming MIDI data error  RC:12");
        // The pause lets the first box open, so the repeat that follows meets an open box and not
        // a waiting one. Of the six calls three are shown.
        sleepMilliseconds(50);
        showBoxAside('E', EngineWindow::Main, "Incoming MIDI data error  RC:12");
        showBoxAside('E', EngineWindow::Main, "Track 2 is full");
        showBoxAside('E', EngineWindow::Main, "Incoming MIDI data error  RC:12");
        showBoxAside('W', EngineWindow::Main, "Song Positioning beyond end of track(s)");
        showBoxAside('E', EngineWindow::Main, "Track 2 is full");
    });
    // The join succeeds while the first box is still unanswered, so showBoxAside does not hold up
    // its caller.
    input.join();
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !shown.empty(); }));
        release = true;
        cv.notify_all();
        // wait_for gives up the mutex while it waits, which the backend needs to record the next
        // boxes.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return shown.size() >= 3; }));
    }
    waitForBoxAside();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(shown, (std::vector<std::string>{"E: Incoming MIDI data error  RC:12", "E: Track 2 is full",
                                               "W: Song Positioning beyond end of track(s)"}));
    installScriptResponder();
}

// Noise fills every waiting place while the user reads a box: a lasting box (a take's end) still
// comes, in the place of the newest noise, and more noise after it does not push it out.
TEST_F(DeviceLinkTest, ALastingBoxIsNotCrowdedOutByNoise) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::string> shown;
    setMessageBoxBackend([&](char, Hwnd, const std::string&, const std::string& text) {
        std::unique_lock<std::mutex> lock(m);
        shown.push_back(text);
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return MB_RESULT_OK;
    });
    std::thread input([] {
        showBoxAside('E', EngineWindow::Main, "MAIN- Unexpected input: $F4");
        sleepMilliseconds(50);
        // The four texts all differ, so none is dropped as a repeat and together they take up the
        // waiting places behind the open box.
        for (const char* noise : {"MAIN- Unexpected input: $F5", "MAIN- Unexpected input: $F1",
                                  "Incoming MIDI data error  RC:20", "Unsupported System Message: $F9"})
            showBoxAside('E', EngineWindow::Main, noise);
        showBoxAside('E', EngineWindow::Main, "Track 2 is full", true);
        for (const char* noise : {"MAIN- Unexpected input: $F6", "Incoming MIDI data error  RC:8",
                                  "MAIN- Unexpected input: $F2", "Unsupported System Message: $F3"})
            showBoxAside('E', EngineWindow::Main, noise);
    });
    input.join();
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !shown.empty(); }));
        release = true;
        cv.notify_all();
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return shown.size() >= 5; }));
    }
    waitForBoxAside();
    std::lock_guard<std::mutex> lock(m);
    // Of ten calls five are shown: the open box and four that waited. "Unsupported System Message:
    // $F9", the newest noise, gave its place to the lasting box, and the four later texts found
    // none.
    EXPECT_EQ(shown, (std::vector<std::string>{"MAIN- Unexpected input: $F4", "MAIN- Unexpected input: $F5",
                                               "MAIN- Unexpected input: $F1", "Incoming MIDI data error  RC:20",
                                               "Track 2 is full"}));
    installScriptResponder();
}

}  // namespace
}  // namespace vrl::test

// Message boxes: kinds, title, results, the confirmation beep, range checks and the default backend.
#include <gtest/gtest.h>

#include <thread>

#include "platform/beep.h"
#include "ui/headless/script_responder.h"
#include "ui/msgbox.h"

namespace vrl {
namespace {

// Backend and beep settings are global to the process, so TearDown puts back the default backend
// and the sound for tests outside this fixture.
class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        installScriptResponder();
        clearRecordedBeeps();
        setBeepSound(false);
        setBeepWaits(true);  // as in the program: a beep that waits would show in the record
    }
    void TearDown() override {
        setMessageBoxBackend(nullptr);
        setBeepSound(true);
    }
};

// Only 'C' beeps, once per box whatever the answer. The beep is counted although the sound is off,
// since the record does not depend on it.
TEST_F(MessageBoxes, FourKindsTitledWithTheProgramAndAnsweredFromTheScript) {
    struct Case {
        char kind;
        int answer;
        size_t beeps;
    };
    const Case cases[] = {{'I', MB_RESULT_OK, 0}, {'W', MB_RESULT_OK, 0}, {'E', MB_RESULT_OK, 0},
                          {'C', MB_RESULT_YES, 1}, {'C', MB_RESULT_NO, 1}, {'C', MB_RESULT_CANCEL, 1}};
    for (const Case& c : cases) {
        // Repeats the fixture's setup for every case, so the box count of 1 and the beep count
        // belong to this case alone.
        SetUp();
        scriptAnswer(c.answer);
        EXPECT_EQ(messageBox(c.kind, 0x42, "Clear and reset Vorlane/2?"), c.answer);
        const auto boxes = scriptedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, c.kind);
        EXPECT_EQ(boxes[0].owner, 0x42u);
        EXPECT_EQ(boxes[0].title, "Vorlane/2");
        EXPECT_EQ(boxes[0].text, "Clear and reset Vorlane/2?");
        EXPECT_TRUE(boxes[0].scripted);
        EXPECT_EQ(recordedBeeps().size(), c.beeps);
    }
    EXPECT_EQ(MB_RESULT_OK, 1);
    EXPECT_EQ(MB_RESULT_CANCEL, 2);
    EXPECT_EQ(MB_RESULT_YES, 6);
    EXPECT_EQ(MB_RESULT_NO, 7);
}

TEST_F(MessageBoxes, ConfirmationBeepsBeforeTheBoxAppears) {
    // 99 is a count the test cannot produce, so it would show that the backend was never called.
    size_t beepsWhenShown = 99;
    // This backend replaces the script responder and samples the beep record at the moment the box
    // would appear; a beep made after the box would leave 0 here.
    setMessageBoxBackend([&](char, Hwnd, const std::string&, const std::string&) {
        beepsWhenShown = recordedBeeps().size();
        return MB_RESULT_YES;
    });
    EXPECT_EQ(messageBox('C', 0, "Save?"), MB_RESULT_YES);
    EXPECT_EQ(beepsWhenShown, 1u);
    const auto beeps = recordedBeeps();
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].frequency, 1100u);
    EXPECT_EQ(beeps[0].ms, 80u);
    EXPECT_FALSE(beeps[0].waited) << "the window thread does not wait out the beep";
}

// Kinds are case-sensitive: 'i' is as unknown as 'X', and neither reaches the backend.
TEST_F(MessageBoxes, OtherKindsShowNothing) {
    messageBox('X', 0, "nothing");
    messageBox('i', 0, "nothing");
    EXPECT_TRUE(scriptedBoxes().empty());
    EXPECT_TRUE(recordedBeeps().empty());
}

// With no answer queued, 'E' returns OK and 'C' returns yes, and the record marks such a box as
// not scripted.
TEST_F(MessageBoxes, FormattedTextsAndUnscriptedDefaults) {
    EXPECT_EQ(messageBoxf('E', 7, "Event Data Error (T%d) at Index %u \nError code=%d", 3, 120u, 20), MB_RESULT_OK);
    EXPECT_EQ(messageBoxf('C', 7, "%s?", "Replace"), MB_RESULT_YES);
    const auto boxes = scriptedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Event Data Error (T3) at Index 120 \nError code=20");
    EXPECT_FALSE(boxes[1].scripted);
}

// Both limits count as inside: 1 and 16 pass with result 1 and no box. Only 0 and -48 return 0 and
// show one, hence two boxes for four calls. The value -48 also shows that the sign is respected,
// as 48 itself would be in range.
TEST_F(MessageBoxes, RangeCheckShowsAnErrorOwnedByTheDesktop) {
    EXPECT_EQ(rangeCheck(0, "MIDI channel", 1, 16), 0);
    EXPECT_EQ(rangeCheck(16, "MIDI channel", 1, 16), 1);
    EXPECT_EQ(rangeCheck(1, "MIDI channel", 1, 16), 1);
    EXPECT_EQ(rangeCheck(-48, "Time Base", 48, 480), 0);
    const auto boxes = scriptedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, 'E');
    EXPECT_EQ(boxes[0].owner, HWND_DESKTOP);
    EXPECT_EQ(boxes[0].text, "MIDI channel must be in the range of 1 to 16, please...");
    EXPECT_EQ(boxes[1].text, "Time Base must be in the range of 48 to 480, please...");
}

TEST_F(MessageBoxes, BoxesFromOtherThreadsAreRecorded) {
    std::thread a([] { messageBox('E', 0, "Incoming MIDI data error  RC:8"); });
    std::thread b([] { messageBox('W', 0, "No tracks are active"); });
    // Waits for both boxes, at most 10 s. Either thread may come first, so only the count is
    // checked, not the order.
    EXPECT_TRUE(waitForScriptedBoxes(2, 10000));
    a.join();
    b.join();
    EXPECT_EQ(scriptedBoxes().size(), 2u);
}

// Stays outside the fixture because it needs the built-in backend, which a null backend selects.
// It therefore switches the beep off and on again itself.
TEST(MessageBoxDefault, PrintsKindAndTextToStandardErrorAndAgrees) {
    setMessageBoxBackend(nullptr);
    setBeepSound(false);
    testing::internal::CaptureStderr();
    const int info = messageBox('I', 0, "VRLNPM.INI not found; using defaults");
    const int confirm = messageBox('C', 0, "Replace it?");
    // Capturing ends before the first EXPECT, so the compared text holds only what the two boxes
    // printed.
    const std::string err = testing::internal::GetCapturedStderr();
    setBeepSound(true);
    EXPECT_EQ(info, MB_RESULT_OK);
    EXPECT_EQ(confirm, MB_RESULT_YES);
    EXPECT_EQ(err, "I: VRLNPM.INI not found; using defaults\nC: Replace it?\n");
}

}  // namespace
}  // namespace vrl

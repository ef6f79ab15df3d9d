// What loading and saving report to their caller, and in which order: the messages, the question,
// the wait pointer and the redraws, as the program's windows show them.
#include <filesystem>
#include <functional>

#include "song_fixture.h"

namespace vrl::test {
namespace {

using SongSink = SongTest;

// Delta 0, note on for key 0x3C with velocity 0x40, then delta 0 and the End of Track meta event.
const Bytes NOTE_CHUNK = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};

// The cases share one folder and run in table order: "NEW.VR" exists for the native load only
// because the case before it saved "NEW" without an extension. Reordering them breaks that load.
TEST_F(SongSink, LoadsAndSavesReportInTheirOrder) {
    writeFile(path("OLD.VR"), Bytes(100, 0xAB));
    writeFile(path("KEEP.VR"), Bytes(100, 0x5A));
    // The header length says 7, where smf() writes 6, and no track chunk follows.
    writeFile(path("BAD.MID"), Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0, 0, 1, 0, 120});
    const struct {
        const char* name;
        std::function<int()> run;
        int result;
        std::vector<std::string> log;
    } cases[] = {
        {"a Standard MIDI File loads track by track",
         [&] { return loadBytes(smf(1, 120, {NOTE_CHUNK, NOTE_CHUNK, NOTE_CHUNK})); },
         SONG_OK,
         {"busy", "track 1", "track 1", "track 2", "loaded", "arrow"}},
        {"a refused MIDI file", [&] { return loadPath(path("BAD.MID")); }, SONG_FAILED,
         {"E:Unsupported MIDI file", "not loaded", "arrow"}},
        {"a missing file", [&] { return loadPath(path("NONE.VR")); }, SONG_FAILED,
         {"E:NONE.VR cannot be opened, Try again  RC:2"}},
        {"a new file", [&] { return saveAs("NEW", false); }, SONG_OK, {"busy", "arrow"}},
        {"a native song loads at once", [&] { return loadPath(path("NEW.VR")); }, SONG_OK, {"loaded", "arrow"}},
        {"an existing file replaced", [&] { return saveAs("OLD.VR", false); }, SONG_REPLACED,
         {"C:Replace OLD.VR?", "busy", "arrow"}},
        {"the replace declined",
         [&] {
             // The answer must be queued before saveAs, which asks its question while it runs. The
             // OLD.VR case queues none, because an unscripted 'C' box answers yes.
             scriptAnswer(MB_RESULT_NO);
             return saveAs("KEEP.VR", false);
         },
         SONG_DECLINED,
         {"C:Replace KEEP.VR?"}},
    };
    // The sink and the scripted boxes outlive a case, so both are emptied first; otherwise the log
    // would still hold the reports of earlier cases.
    for (const auto& c : cases) {
        sink.log.clear();
        clearScriptedBoxes();
        EXPECT_EQ(c.run(), c.result) << c.name;
        EXPECT_EQ(sink.log, c.log) << c.name;
    }
}

}  // namespace
}  // namespace vrl::test

// loadSong over arbitrary bytes of a native song file (FUZZ_NATIVE) or a Standard MIDI File
// (FUZZ_MIDI); a loaded song is then listed and written to memory in both formats.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "eventeditor/event_list.h"
#include "platform/beep.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_io.h"
#include "songfiles/song_sink.h"
#include "ui/msgbox.h"

namespace {

int fd = -1;
std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vrl::setMessageBoxBackend([](char kind, vrl::Hwnd, const std::string&, const std::string&) {
        return kind == 'C' ? vrl::MB_RESULT_YES : vrl::MB_RESULT_OK;
    });
    vrl::setBeepSound(false);
    vrl::setBeepWaits(false);
    vrl::openSimulatedLink();
    // Small tracks, so that enlarged tracks are reached, and a small import room for its overruns.
    int32_t sizes[16];
    for (int t = 0; t < 16; ++t) sizes[t] = 1000 + 700 * t;
    if (vrl::allocateTrackBuffers(sizes) != 0) return 1;
    vrl::smfTrackRoom = 20000;
    fd = ::memfd_create("song", 0);
    path = "/proc/self/fd/" + std::to_string(fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
#if defined(FUZZ_NATIVE)
    // The first byte picks the old or the current header; the rest follows the signature.
    const bool old = size > 0 && (data[0] & 1);
    const uint8_t signature[2][4] = {{0xE5, 0x44, 0x00, 0x00}, {0x4E, 0x91, 0x01, 0x00}};
    file.assign(signature[old], signature[old] + 4);
    if (size > 0) file.insert(file.end(), data + 1, data + size);
#else
    file = {'M', 'T', 'h', 'd'};
    file.insert(file.end(), data, data + size);
#endif
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        return 0;
    vrl::setSongFileName(path.c_str());
    if (vrl::identifySongFile(vrl::silentSongSink()) != vrl::SONG_OK ||
        vrl::loadSong(vrl::silentSongSink()) != vrl::SONG_OK) return 0;
    for (int t = 0; t < 16; ++t) {
        vrl::EventList list;
        (void)vrl::buildEventList(t, 0, 0, 9999, list);
    }
    std::vector<uint8_t> image;
    (void)vrl::buildMidiImage(image, vrl::silentSongSink());
    vrl::buildNativeImage(image);
    return 0;
}

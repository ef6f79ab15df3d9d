#include "sequencer/song_values.h"

#include <cstring>

#include "devlink/devlink.h"
#include "sequencer/playback.h"
#include "sequencer/song_reset.h"
#include "sequencer/track_names.h"
#include "sequencer/track_store.h"

namespace vrl {

struct SongValueWriter {
    template <typename T>
    static void store(SongValue<T>& v, T value) {
        v.value_.store(value, std::memory_order_release);
    }
    template <typename T>
    static void add(SongValue<T>& v, T value) {
        v.value_.fetch_add(value, std::memory_order_acq_rel);
    }
    template <typename T>
    static T orBits(SongValue<T>& v, T bits) {
        return T(v.value_.fetch_or(bits, std::memory_order_acq_rel) | bits);
    }
    template <typename T>
    static T andBits(SongValue<T>& v, T bits) {
        return T(v.value_.fetch_and(bits, std::memory_order_acq_rel) & bits);
    }
    template <typename T>
    static T xorBits(SongValue<T>& v, T bits) {
        return T(v.value_.fetch_xor(bits, std::memory_order_acq_rel) ^ bits);
    }
};

namespace {

using W = SongValueWriter;

// Tempo, timebase and meter as the last setTempo took them, in one word: readers derive the
// timing values from one consistent set, and any thread may publish without a lock.
constexpr uint32_t packTiming(uint8_t tempo, uint16_t timebase, uint8_t beats) {
    return uint32_t{tempo} | uint32_t{timebase} << 8 | uint32_t{beats} << 24;
}
std::atomic<uint32_t> timingInputs{packTiming(100, 120, 4)};
// The tempo a played tempo change set, 0 when the song's own tempo is in force.
std::atomic<uint8_t> playedTempo{0};

}  // namespace

void setTempo() {
    const uint8_t tempo = tempoInForce();
    timingInputs.store(packTiming(tempo, song.timebase, song.beatsPerMeasure), std::memory_order_release);
    (void)sendCommand(MPU_SET_TEMPO, tempo);
}

SongTiming songTiming() {
    const uint32_t word = timingInputs.load(std::memory_order_acquire);
    const uint8_t tempo = uint8_t(word);
    const uint16_t timebase = uint16_t(word >> 8);
    const uint8_t beats = uint8_t(word >> 24);
    // A tempo or timebase of 0 (never entered, but possible from a damaged file) counts as 1.
    SongTiming t;
    t.tempo = tempo;
    t.ticksPerMeasure = static_cast<uint16_t>(beats * timebase);
    t.msPerBeat = static_cast<float>(60000u / (tempo != 0 ? tempo : 1u));
    t.msPerTick = t.msPerBeat / static_cast<float>(timebase != 0 ? timebase : 1u);
    t.clockInterval = static_cast<uint16_t>(timebase / 2);
    return t;
}

void setSongTempo(uint8_t tempo) {
    playedTempo.store(0, std::memory_order_release);
    W::store(song.tempo, tempo);
}

uint8_t tempoInForce() {
    const uint8_t played = playedTempo.load(std::memory_order_acquire);
    return played != 0 ? played : song.tempo.load();
}

void setPlayTempo(uint8_t tempo) {
    playedTempo.store(tempo, std::memory_order_release);
    setTempo();
}
void setTimebase(uint16_t timebase) { W::store(song.timebase, timebase); }
void setBeatsPerMeasure(uint8_t beats) { W::store(song.beatsPerMeasure, beats); }
void setTranspose(int8_t semitones) { W::store(song.transpose, semitones); }
void setVelocityAdjust(int8_t adjust) { W::store(song.velocityAdjust, adjust); }
void adjustTranspose(uint8_t add) { W::add(song.transpose, int8_t(add)); }
void adjustVelocity(uint8_t add) { W::add(song.velocityAdjust, int8_t(add)); }
void setFilter(uint8_t filter) { W::store(song.filter, filter); }
void setQuantizeIndex(uint8_t item) { W::store(song.quantizeIndex, item); }

void setChannelMap(int t, uint8_t channel) {
    if (t >= 0 && t < TRACK_COUNT) W::store(song.channelMap[t], channel);
}

void setSongFlags(uint8_t flags) { W::store(song.songFlags, flags); }

void changeSongFlags(uint8_t bits, bool on) {
    if (on) W::orBits(song.songFlags, bits);
    else W::andBits(song.songFlags, uint8_t(~bits));
}

void toggleSongFlags(uint8_t bits) { W::xorBits(song.songFlags, bits); }

void setEnabledTracks(uint16_t mask) { W::store(song.enabledTracks, mask); }
uint16_t toggleEnabledTracks(uint16_t bits) { return W::xorBits(song.enabledTracks, bits); }
void setActiveTracks(uint16_t mask) { W::store(song.activeTracks, mask); }
void addActiveTracks(uint16_t bits) { W::orBits(song.activeTracks, bits); }
void removeActiveTracks(uint16_t bits) { W::andBits(song.activeTracks, uint16_t(~bits)); }
uint16_t toggleActiveTracks(uint16_t bits) { return W::xorBits(song.activeTracks, bits); }
void setSoloMask(uint16_t mask) { play.soloMask.store(mask); }
uint16_t toggleSoloMask(uint16_t bits) { return uint16_t(play.soloMask.fetch_xor(bits) ^ bits); }

void setTrackMeasures(int t, uint16_t measures) {
    if (t >= 0 && t < TRACK_COUNT) cursor[t].measures.value_.store(measures, std::memory_order_release);
}

void readSongHeader(SongHeader& out) {
    std::memcpy(out.usedLength, song.usedLength, sizeof out.usedLength);
    out.timebase = song.timebase;
    out.enabledTracks = song.enabledTracks;
    out.activeTracks = song.activeTracks;
    for (int t = 0; t < TRACK_COUNT; ++t) out.channelMap[t] = song.channelMap[t];
    out.filter = song.filter;
    out.quantizeIndex = song.quantizeIndex;
    out.transpose = song.transpose;
    out.velocityAdjust = song.velocityAdjust;
    out.tempo = song.tempo;
    out.beatsPerMeasure = song.beatsPerMeasure;
    out.songFlags = song.songFlags;
    (void)takePlayedNames();
    std::memcpy(out.trackName, song.trackName, sizeof out.trackName);
}

void applySongHeader(const SongHeader& in) {
    std::memcpy(song.usedLength, in.usedLength, sizeof song.usedLength);
    setTimebase(in.timebase);
    setEnabledTracks(in.enabledTracks);
    setActiveTracks(in.activeTracks);
    for (int t = 0; t < TRACK_COUNT; ++t) setChannelMap(t, in.channelMap[t]);
    setFilter(in.filter);
    setQuantizeIndex(in.quantizeIndex);
    setTranspose(in.transpose);
    setVelocityAdjust(in.velocityAdjust);
    setSongTempo(in.tempo);
    setBeatsPerMeasure(in.beatsPerMeasure);
    setSongFlags(in.songFlags);
    std::memcpy(song.trackName, in.trackName, sizeof song.trackName);
    dropPlayedNames();
}

}  // namespace vrl

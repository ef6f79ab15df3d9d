/*
 * Carries out the changes to the song values that real-time threads read. Setters of SongValue
 * fields go through SongValueWriter, whose release stores pair with the acquire loads of the
 * readers. Tempo, timebase and meter first go into one atomic word; the copies in song are then
 * refreshed from it and the word is sent to the device. A tempo set by a played change reaches the
 * word but not song.tempo, so the header keeps the song's own tempo. Two functions at the end copy
 * a whole SongHeader out of and into these values.
 */
#include "sequencer/song_values.h"

#include <cstring>

#include "devlink/devlink.h"
#include "devproto/mpu_commands.h"
#include "sequencer/play_state.h"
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
        // fetch_or returns the value from before the change, so the bits are applied once more to
        // return the new one; andBits and xorBits do likewise. Toggling 0x0004 in 0x0005 returns
        // 0x0001.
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

// Tempo, timebase and meter in one word: readers derive the timing values from one consistent
// set, and a setter replaces only its own fields, without a lock.
constexpr uint32_t TEMPO_BITS = 0x000000FFu, TIMEBASE_BITS = 0x00FFFF00u, METER_BITS = 0xFF000000u;
// Tempo takes bits 0 to 7, timebase 8 to 23 and beats 24 to 31: 100, 120 and 4 pack to 0x04007864.
constexpr uint32_t packTiming(uint8_t tempo, uint16_t timebase, uint8_t beats) {
    return uint32_t{tempo} | uint32_t{timebase} << 8 | uint32_t{beats} << 24;
}
std::atomic<uint32_t> timingInputs{packTiming(100, 120, 4)};
// The tempo a played tempo change set, 0 when the song's own tempo is in force.
std::atomic<uint8_t> playedTempo{0};

uint8_t tempoOf(uint32_t word) { return uint8_t(word); }
uint16_t timebaseOf(uint32_t word) { return uint16_t(word >> 8); }
uint8_t meterOf(uint32_t word) { return uint8_t(word >> 24); }

void sendTiming(uint32_t word) {
    (void)sendCommand(MPU_SET_TEMPO, tempoOf(word), timebaseOf(word), meterOf(word));
}

// Replaces the fields of `mask` in the word with those of `values`, lets the song's values follow
// the word (the tempo only while no played tempo is in force) and sends it. A setter that ran in
// between finds the word changed and stores it again, so that the song's values and the word
// agree once the setters return.
void setTiming(uint32_t mask, uint32_t values) {
    // A relaxed load is enough, since the exchange below checks the word and reloads it when it
    // fails.
    uint32_t word = timingInputs.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // Recomputed on each try, so another setter's fields survive. With a timebase of 96,
        // 0x04007864 becomes 0x04006064; tempo and meter stay.
        next = (word & ~mask) | (values & mask);
    } while (!timingInputs.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    for (;;) {
        // The song's own tempo does not follow a played one.
        if (playedTempo.load(std::memory_order_acquire) == 0) W::store(song.tempo, tempoOf(next));
        W::store(song.timebase, timebaseOf(next));
        W::store(song.beatsPerMeasure, meterOf(next));
        const uint32_t now = timingInputs.load(std::memory_order_acquire);
        if (now == next) break;
        next = now;
    }
    // next may by now hold another setter's fields as well, so the newest word seen is sent whole.
    sendTiming(next);
}

}  // namespace

// Works from a single load of the word, so a setter running meanwhile cannot mix old and new
// fields. Tempo 100, timebase 120 and 4 beats give 480 ticks per measure, 600 ms per beat, 5 ms
// per tick and a clock interval of 60.
SongTiming songTiming() {
    const uint32_t word = timingInputs.load(std::memory_order_acquire);
    const uint8_t tempo = tempoOf(word);
    const uint16_t timebase = timebaseOf(word);
    const uint8_t beats = meterOf(word);
    // A tempo or timebase of 0 (never entered, but possible from a damaged file) counts as 1.
    SongTiming t;
    // Keeps the low 16 bits of the product; a timebase of 0 gives 0 here and in clockInterval.
    t.ticksPerMeasure = static_cast<uint16_t>(beats * timebase);
    // An integer division, so the fraction is dropped before the conversion: tempo 7 gives 8571
    // ms.
    t.msPerBeat = static_cast<float>(60000u / (tempo != 0 ? tempo : 1u));
    t.msPerTick = t.msPerBeat / static_cast<float>(timebase != 0 ? timebase : 1u);
    t.clockInterval = static_cast<uint16_t>(timebase / 2);
    return t;
}

void setSongTempo(uint8_t tempo) {
    // Must come before setTiming, which copies the tempo into song.tempo only when no played tempo
    // is in force.
    playedTempo.store(0, std::memory_order_release);
    setTiming(TEMPO_BITS, packTiming(tempo, 0, 0));
}
void setTimebase(uint16_t timebase) { setTiming(TIMEBASE_BITS, packTiming(0, timebase, 0)); }
void setBeatsPerMeasure(uint8_t beats) { setTiming(METER_BITS, packTiming(0, 0, beats)); }
void setTempoAndMeter(uint8_t tempo, uint8_t beats) {
    playedTempo.store(0, std::memory_order_release);
    setTiming(TEMPO_BITS | METER_BITS, packTiming(tempo, 0, beats));
}
void setSongTiming(uint8_t tempo, uint16_t timebase, uint8_t beats) {
    playedTempo.store(0, std::memory_order_release);
    setTiming(TEMPO_BITS | TIMEBASE_BITS | METER_BITS, packTiming(tempo, timebase, beats));
}
void sendTempo() { sendTiming(timingInputs.load(std::memory_order_acquire)); }

// Setting playedTempo first keeps setTiming from overwriting song.tempo. A tempo of 0 ends the
// played one: the word takes song.tempo back.
void setPlayTempo(uint8_t tempo) {
    playedTempo.store(tempo, std::memory_order_release);
    setTiming(TEMPO_BITS, packTiming(tempo != 0 ? tempo : song.tempo.load(), 0, 0));
}

// The tempo in the word, which is the played one while that is in force and can then differ from
// song.tempo.
uint8_t tempoInForce() { return tempoOf(timingInputs.load(std::memory_order_acquire)); }

void setTranspose(int8_t semitones) { W::store(song.transpose, semitones); }
void setVelocityAdjust(int8_t adjust) { W::store(song.velocityAdjust, adjust); }
// The byte is taken as signed, so 0xFF lowers the value by 1. The addition is atomic and wraps:
// 127 plus 1 gives -128.
void adjustTranspose(uint8_t add) { W::add(song.transpose, int8_t(add)); }
void adjustVelocity(uint8_t add) { W::add(song.velocityAdjust, int8_t(add)); }
void setFilter(uint8_t filter) { W::store(song.filter, filter); }
void setQuantizeIndex(uint8_t item) { W::store(song.quantizeIndex, item); }

void setChannelMap(int t, uint8_t channel) {
    if (t >= 0 && t < TRACK_COUNT) W::store(song.channelMap[t], channel);
}

void setSongFlags(uint8_t flags) { W::store(song.songFlags, flags); }

void changeSongFlags(uint8_t bits, bool on) {
    // bits names the flags to clear, hence the inversion; the other flags stay as they are.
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
// The solo mask lives in play and not in song, so the header functions below neither read nor set
// it.
void setSoloMask(uint16_t mask) { play.soloMask.store(mask); }
uint16_t toggleSoloMask(uint16_t bits) { return uint16_t(play.soloMask.fetch_xor(bits) ^ bits); }

void setTrackMeasures(int t, uint16_t measures) {
    // Cursors beyond the 16 tracks, and negative numbers, are ignored.
    if (t >= 0 && t < TRACK_COUNT) cursor[t].measures.value_.store(measures, std::memory_order_release);
}

// Loads the values one after another, so a setter running meanwhile may show in some fields and
// not in others.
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
    // Taken from song.tempo and not from the word, so a played tempo does not get into the header.
    out.tempo = song.tempo;
    out.beatsPerMeasure = song.beatsPerMeasure;
    out.songFlags = song.songFlags;
    (void)takePlayedNames();
    std::memcpy(out.trackName, song.trackName, sizeof out.trackName);
}

void applySongHeader(const SongHeader& in) {
    std::memcpy(song.usedLength, in.usedLength, sizeof song.usedLength);
    setEnabledTracks(in.enabledTracks);
    setActiveTracks(in.activeTracks);
    for (int t = 0; t < TRACK_COUNT; ++t) setChannelMap(t, in.channelMap[t]);
    setFilter(in.filter);
    setQuantizeIndex(in.quantizeIndex);
    setTranspose(in.transpose);
    setVelocityAdjust(in.velocityAdjust);
    // One call for the three timing fields changes the word in one step, and it also ends a played
    // tempo left from before.
    setSongTiming(in.tempo, in.timebase, in.beatsPerMeasure);
    setSongFlags(in.songFlags);
    std::memcpy(song.trackName, in.trackName, sizeof song.trackName);
    dropPlayedNames();
}

}  // namespace vrl

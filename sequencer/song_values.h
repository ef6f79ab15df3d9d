// The song's play parameters: values that the play, input, click and fast-forward threads read
// while the window thread, loading, recording and playback's own meta events and track commands
// change them. Readers take the current value without blocking; every change goes through the
// setters below (the control panel, the preferences, the editors and playback alike).
#pragma once

#include <atomic>
#include <cstdint>

#include "devproto/mpu_commands.h"
#include "sequencer/song_value.h"

namespace vrl {

struct SongHeader;

// Values derived from tempo, timebase and meter.
struct SongTiming {
    uint16_t ticksPerMeasure = 480;
    float msPerBeat = 600.0f;
    float msPerTick = 5.0f;
    uint16_t clockInterval = 60;
};

// The timing values of the last tempo, timebase and meter set (any thread, never blocks).
SongTiming songTiming();

// Tempo, timebase and meter: each setter publishes the new timing values and sends MPU 0xE0 with
// the tempo (timebase and meter travel with it). Any thread: playback's meta events and loop
// restarts call them on the play thread. Concurrent setters of different values never undo each
// other.
void setSongTempo(uint8_t tempo);
// The tempo in force while a song plays (its tempo changes, a chased start, a loop's restart):
// the timing values and the interface follow it, the song's own tempo stays. 0 puts the song's
// own back in force; setting the song's tempo (or meter with it) does too. Any thread.
void setPlayTempo(uint8_t tempo);
// The tempo in force: the one a played tempo change set, else the song's own. Any thread.
uint8_t tempoInForce();
void setTimebase(uint16_t timebase);
void setBeatsPerMeasure(uint8_t beats);
void setTempoAndMeter(uint8_t tempo, uint8_t beats);
void setSongTiming(uint8_t tempo, uint16_t timebase, uint8_t beats);
// Sends MPU 0xE0 with the current tempo, timebase and meter again (an interface reset).
void sendTempo();

void setTranspose(int8_t semitones);
void setVelocityAdjust(int8_t adjust);
// Adds to transpose or velocity adjust, wrapping within 8 bits (the ADJUST track command).
void adjustTranspose(uint8_t add);
void adjustVelocity(uint8_t add);
void setFilter(uint8_t filter);
void setQuantizeIndex(uint8_t item);
void setChannelMap(int t, uint8_t channel);  // 0: the track's own channels
void setSongFlags(uint8_t flags);
void changeSongFlags(uint8_t bits, bool on);
void toggleSongFlags(uint8_t bits);

// Track masks (bit t: track t + 1). The toggles return the new mask.
void setEnabledTracks(uint16_t mask);
uint16_t toggleEnabledTracks(uint16_t bits);
void setActiveTracks(uint16_t mask);
void addActiveTracks(uint16_t bits);
void removeActiveTracks(uint16_t bits);
uint16_t toggleActiveTracks(uint16_t bits);
void setSoloMask(uint16_t mask);
uint16_t toggleSoloMask(uint16_t bits);

// The whole song record as the song file stores it, and back (each value through its setter).
void readSongHeader(SongHeader& out);
void applySongHeader(const SongHeader& in);

}  // namespace vrl

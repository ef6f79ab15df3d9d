// Event chasing: a start inside the song first sends, per channel, the program, bank, controllers
// and pitch bend met before the start point, so the music sounds as it would have there.
#pragma once

#include <cstdint>

namespace vrl {

// Walks every track of mask from its start to its cursor (the located start point), sends the
// last bank select, program change, controllers and pitch bend of each channel it plays on, and
// notes which of its notes were started before the point. Window thread, before the play thread runs.
void chaseToStart(uint16_t mask);
// The tempo in force at the point the last chaseToStart walked to (the latest Set Tempo before it
// in time, a later track winning a tie); 0 when no track has one before the point.
uint8_t chasedTempo();
// The tempo set at tick 0 of the song (the last Set Tempo at tick 0 in track order); 0 for none.
// Window thread; shows no message.
uint8_t tempoAtSongStart();
// Play thread: true (and forgotten) when the note off of track t is for a note started before
// the start point, which was never sent; such a note off is not sent either.
bool chasedNoteOff(int t, uint8_t channel, uint8_t key);
// Play thread: a note on of track t starts the key anew.
void chasedNoteOn(int t, uint8_t channel, uint8_t key);
// Forgets the notes started before the start point (a start at the song's beginning).
void clearChase();
// Play thread, when a loop starts again at the start point: sends what the last chaseToStart sent
// and notes its held notes anew, so that each pass begins as the first did. Nothing after a start
// at the song's beginning. Never allocates.
void chaseAgain();

}  // namespace vrl

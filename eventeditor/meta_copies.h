// Private copies of meta event data, shared by the records that refer to them (reserved0 is the
// handle, 0 none). A copy lives while any record of an open editor, the clipboard or an editor's
// undo history refers to it. Window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sequencer/track_store.h"

namespace vrl {

uint32_t metaCopyCreate(const uint8_t* data, int32_t size);
void metaCopyAcquire(uint32_t handle);
void metaCopyRelease(uint32_t handle);
const std::vector<uint8_t>* metaCopy(uint32_t handle);
// Live copies (tests).
size_t metaCopyCount();
// The records that carry a data copy (meta events, track commands).
bool holdsMetaCopy(const EventRecord& r);
// The references of records [first, first + count) are taken or given up.
void acquireCopies(const EventRecord* records, int32_t count);
void releaseCopies(const EventRecord* records, int32_t count);

}  // namespace vrl

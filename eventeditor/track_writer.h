// Records back into track bytes: the size of each record in a track and its encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "eventeditor/editor_state.h"

namespace vrl {

// Sets r.length to the record's bytes (254 when they do not fit its 8 bits: a meta event held whole).
void fitLength(EventRecord& r);

// Appends the bytes of one record: a delay of 240 and more as 0xF8 per 240 ticks and a timing byte,
// a bare mark (NULL TIME) as its byte alone; a display-only record writes nothing.
void encodeRecord(const EventRecord& r, std::vector<uint8_t>& out);

// Encodes records up to and including the one with LAST_RECORD.
void encodeRecords(const EventRecord* records, int32_t count, std::vector<uint8_t>& out);

}  // namespace vrl

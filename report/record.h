// The record a writer builds (report/format_list.h, report/free_form.h): up
// to kRecordLength characters in place, handed to its unit whole.
#pragma once

#include <cstdint>

#include "report/text_buffer.h"
#include "report/units.h"

using Record = TextBuffer<kRecordLength>;

// Hands the record to unit with writeRecord and empties it for the next.
inline void handOver(std::int32_t unit, Record& record) {
  writeRecord(unit, record.view());
  record.clear();
}

// The text of one rendered field: at most 255 characters, held in place so
// that rendering allocates nothing and may run in any context.
#pragma once

#include "report/text_buffer.h"

inline constexpr int kMaxFieldWidth = 255;

using FieldText = TextBuffer<kMaxFieldWidth>;

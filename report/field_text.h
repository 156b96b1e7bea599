// The text of one rendered field: at most 255 characters, held in place so
// that rendering allocates nothing and may run in any context.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr int kMaxFieldWidth = 255;

struct FieldText {
  std::array<char, kMaxFieldWidth + 1> chars{}; // the characters, chars[0..length)
  int length = 0;                               // number of characters

  std::string_view view() const { return {chars.data(), static_cast<std::size_t>(length)}; }
};

// Decimal whole numbers read from text: the one reader behind every number
// the programs take from a drop file, a setting, a file name or a command
// line. The text is the number and nothing else: no spaces (a caller that
// allows them cuts them off first), no exponent, no hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace natal {

struct DecimalForm {
  // One + or - may come before the digits.
  bool sign = false;
  // Texts with more digits (leading zeros counted) are refused; 0: any.
  std::size_t max_digits = 0;
  // A value beyond [low, high], however many digits it has, is held at the
  // nearer end instead of refused.
  bool hold_at_limit = false;
};

// The value when `text` is one or more decimal digits in `form` whose value
// lies in [low, high] (or is held there); nothing otherwise, also when the
// digits run beyond any 64-bit value and are not held.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                         DecimalForm form = {});

}  // namespace natal

#include "platform/decimal.h"

namespace natal {

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                         DecimalForm form) {
  bool negative = false;
  if (form.sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || (form.max_digits != 0 && text.size() > form.max_digits)) return std::nullopt;
  // The largest magnitude the range allows on the number's side of zero, so
  // the digits are refused as soon as they pass it and never overflow.
  std::uint64_t limit = 0;
  if (negative && low < 0) limit = static_cast<std::uint64_t>(-(low + 1)) + 1;
  if (!negative && high > 0) limit = static_cast<std::uint64_t>(high);
  std::uint64_t magnitude = 0;
  bool beyond = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (beyond) continue;  // the rest must still be digits
    if (digit > limit || magnitude > (limit - digit) / 10) {
      if (!form.hold_at_limit) return std::nullopt;
      beyond = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (beyond) return negative ? low : high;
  // -(magnitude - 1) - 1 reaches the lowest 64-bit value without overflow.
  const std::int64_t value = !negative        ? static_cast<std::int64_t>(magnitude)
                             : magnitude == 0 ? 0
                                              : -static_cast<std::int64_t>(magnitude - 1) - 1;
  if (form.hold_at_limit) return value < low ? low : value > high ? high : value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace natal

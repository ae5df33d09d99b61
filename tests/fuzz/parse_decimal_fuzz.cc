// ParseDecimal against the standard library's std::from_chars on any text,
// range and form: the first 18 bytes choose the form (sign allowed, digit
// limit, held at the range's ends) and the range [low, high]; the rest is
// the text. Both must agree on every text.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/decimal.h"

namespace {

// What ParseDecimal promises, built on std::from_chars.
std::optional<std::int64_t> Expected(std::string_view text, std::int64_t low, std::int64_t high,
                                     const natal::DecimalForm& form) {
  bool negative = false;
  if (form.sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || (form.max_digits != 0 && text.size() > form.max_digits)) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::string number = (negative ? "-" : "") + std::string(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    if (!form.hold_at_limit) return std::nullopt;
    return negative ? low : high;
  }
  if (error != std::errc() || end != number.data() + number.size()) abort();
  if (form.hold_at_limit) return value < low ? low : value > high ? high : value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 18) return 0;
  const natal::DecimalForm form{.sign = (data[0] & 1) != 0,
                                .max_digits = static_cast<std::size_t>(data[1] % 24),
                                .hold_at_limit = (data[0] & 2) != 0};
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::memcpy(&low, data + 2, sizeof low);
  std::memcpy(&high, data + 10, sizeof high);
  // Small ranges too, where the limits are most often met.
  if ((data[0] & 4) != 0) {
    low = static_cast<std::int8_t>(low);
    high = static_cast<std::int16_t>(high);
  }
  if (low > high) std::swap(low, high);
  const std::string_view text(reinterpret_cast<const char*>(data) + 18, size - 18);
  if (natal::ParseDecimal(text, low, high, form) != Expected(text, low, high, form)) abort();
  return 0;
}

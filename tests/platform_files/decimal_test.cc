#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace natal {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ParseDecimal, Table) {
  struct Case {
    std::string text;
    std::int64_t low;
    std::int64_t high;
    DecimalForm form;
    std::optional<std::int64_t> expected;
  };
  const DecimalForm kSigned{.sign = true};
  const DecimalForm kNineDigits{.max_digits = 9};
  const DecimalForm kHeld{.sign = true, .hold_at_limit = true};
  const Case cases[] = {
      {"0", 0, kMax, {}, 0},
      {"120", 0, kMax, {}, 120},
      {"00000000000000000000042", 0, kMax, {}, 42},  // leading zeros, any number of them
      {"", 0, kMax, {}, std::nullopt},
      {" 1", 0, kMax, {}, std::nullopt},  // spaces are the caller's to cut
      {"1 ", 0, kMax, {}, std::nullopt},
      {"12a", 0, kMax, {}, std::nullopt},
      {"1e3", 0, kMax, {}, std::nullopt},
      {"$10", 0, kMax, {}, std::nullopt},
      // A sign only where the form allows one, and only one.
      {"+7", 0, kMax, {}, std::nullopt},
      {"-7", kMin, kMax, {}, std::nullopt},
      {"+7", kMin, kMax, kSigned, 7},
      {"-7", kMin, kMax, kSigned, -7},
      {"-0", 0, 2, kSigned, 0},
      {"-", kMin, kMax, kSigned, std::nullopt},
      {"+-5", kMin, kMax, kSigned, std::nullopt},
      {"--5", kMin, kMax, kSigned, std::nullopt},
      // The range, at both ends.
      {"2", 0, 2, {}, 2},
      {"3", 0, 2, {}, std::nullopt},
      {"1", 1, 10, {}, 1},
      {"0", 1, 10, {}, std::nullopt},
      {"-1", 0, 10, kSigned, std::nullopt},
      {"65535", 0, 65535, {}, 65535},
      {"65536", 0, 65535, {}, std::nullopt},
      // The 64-bit ends, and digits that run past them.
      {"9223372036854775807", kMin, kMax, kSigned, kMax},
      {"-9223372036854775808", kMin, kMax, kSigned, kMin},
      {"9223372036854775808", kMin, kMax, kSigned, std::nullopt},
      {"-9223372036854775809", kMin, kMax, kSigned, std::nullopt},
      {"99999999999999999999999", 0, kMax, {}, std::nullopt},
      // At most nine digits, leading zeros counted.
      {"999999999", 0, kMax, kNineDigits, 999999999},
      {"1000000000", 0, kMax, kNineDigits, std::nullopt},
      {"0000000001", 0, kMax, kNineDigits, std::nullopt},
      // Held at the nearer end, however many digits; still digits only.
      {"40000", -32768, 32767, kHeld, 32767},
      {"-40000", -32768, 32767, kHeld, -32768},
      {"32767", -32768, 32767, kHeld, 32767},
      {"-7", -32768, 32767, kHeld, -7},
      {"99999999999999999999999999999999", -32768, 32767, kHeld, 32767},
      {"-99999999999999999999999999999999", kMin, kMax, kHeld, kMin},
      {"-5", 0, 10, kHeld, 0},
      {"5", -10, -1, kHeld, -1},
      {"99999999999999999999x", kMin, kMax, kHeld, std::nullopt},
      {"", kMin, kMax, kHeld, std::nullopt},
      {"-", kMin, kMax, kHeld, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.low, c.high, c.form), c.expected)
        << '"' << c.text << "\" in [" << c.low << ", " << c.high << "]";
  }
}

}  // namespace
}  // namespace natal

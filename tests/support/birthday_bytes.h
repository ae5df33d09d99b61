// The bytes of Natal-K.Dat records for tests, built by hand rather than by
// the record code under test, so a test sees what is really on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace natal::testing {

// One record's 39 bytes: the name as a counted string in a 36-byte field,
// zero-filled behind it, then day, month and year (of 1900).
inline std::string RecordBytes(std::string_view name, int day, int month, int year) {
  constexpr std::size_t kSize = 39;
  std::string bytes(kSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  bytes[36] = static_cast<char>(day);
  bytes[37] = static_cast<char>(month);
  bytes[38] = static_cast<char>(year);
  return bytes;
}

}  // namespace natal::testing

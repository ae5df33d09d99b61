// Natal-K.Dat records for tests: their bytes built by hand rather than by
// the record code under test, so a test sees what is really on disk, and
// BirthdayRecord values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/birthday_record.h"

namespace natal::testing {

// One record's 39 bytes: the name as a counted string in a 36-byte field,
// zero-filled behind it, then day, month and year (of 1900).
inline std::string RecordBytes(std::string_view name, int day, int month, int year) {
  std::string bytes(kBirthdayRecordSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  bytes[36] = static_cast<char>(day);
  bytes[37] = static_cast<char>(month);
  bytes[38] = static_cast<char>(year);
  return bytes;
}

inline BirthdayRecord MakeRecord(std::string_view name, int day = 1, int month = 1, int year = 70) {
  BirthdayRecord record;
  record.set_name(name);
  record.day = static_cast<std::int8_t>(day);
  record.month = static_cast<std::int8_t>(month);
  record.year = static_cast<std::int8_t>(year);
  return record;
}

}  // namespace natal::testing

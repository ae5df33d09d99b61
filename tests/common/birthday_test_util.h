// Small builders shared by the birthday file tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/birthday_file.h"
#include "common/birthday_record.h"

namespace natal::testing {

// The 39 bytes of a record, zeros behind the name.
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

// Every name from the first record to the end.
inline std::vector<std::string> ReadAllNames(BirthdayFile& file) {
  std::vector<std::string> names;
  file.Rewind();
  BirthdayRecord record;
  while (!file.AtEnd()) {
    file.ReadNext(record);
    names.push_back(record.name());
  }
  return names;
}

}  // namespace natal::testing

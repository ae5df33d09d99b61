// Small builders shared by the birthday file tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/birthday_file.h"
#include "common/birthday_record.h"
#include "tests/support/birthday_bytes.h"

namespace natal::testing {

// The record holds the date of a caller who declined to give one, 99/99/99.
inline bool IsNotRevealed(const BirthdayRecord& record) {
  return record.day == kNotRevealedMark && record.month == kNotRevealedMark &&
         record.year == kNotRevealedMark;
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

// Another process's delete of slot `index`, made as the editor makes it: the
// slot read, then removed while it still holds what was read.
inline bool RemoveSlot(BirthdayFile& file, std::int64_t index) {
  BirthdayRecord shown, moved;
  file.ReadAt(index, shown);
  return file.RemoveAtIfUnchanged(index, shown, moved);
}

}  // namespace natal::testing

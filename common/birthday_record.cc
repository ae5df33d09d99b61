/*
 * Converts a birthday record between its 39 raw bytes and its fields without checking any value,
 * so what is read goes back out byte for byte; the name limit matters only when the name is
 * handled as text.
 */
#include "common/birthday_record.h"

#include <cstring>

namespace natal {

std::string BirthdayRecord::name() const {
  return std::string(CountedText(name_field.data(), kBirthdayNameLimit));
}

void BirthdayRecord::set_name(std::string_view name) {
  PutCountedText(name_field.data(), kBirthdayNameLimit, name);
}

void BirthdayRecord::SetNotRevealed() {
  day = kNotRevealedMark;
  month = kNotRevealedMark;
  year = kNotRevealedMark;
}

bool BirthdayRecord::SameNameAndDate(const BirthdayRecord& other) const {
  // Comparing through name() makes length bytes 40 and 50 equal, both reading as 35, if the
  // characters match.
  return name() == other.name() && day == other.day && month == other.month && year == other.year;
}

BirthdayRecord BirthdayRecord::FromBytes(std::span<const std::uint8_t, kBirthdayRecordSize> bytes) {
  BirthdayRecord record;
  record.AssignFromBytes(bytes);
  return record;
}

void BirthdayRecord::AssignFromBytes(std::span<const std::uint8_t, kBirthdayRecordSize> bytes) {
  // Replaces all 36 name bytes, so a reused record keeps nothing of its former name.
  std::memcpy(name_field.data(), bytes.data(), name_field.size());
  day = static_cast<std::int8_t>(bytes[kBirthdayDayOffset]);
  month = static_cast<std::int8_t>(bytes[kBirthdayMonthOffset]);
  year = static_cast<std::int8_t>(bytes[kBirthdayYearOffset]);
}

void BirthdayRecord::ToBytes(std::span<std::uint8_t, kBirthdayRecordSize> bytes) const {
  std::memcpy(bytes.data(), name_field.data(), name_field.size());
  // A day of -1 is stored as 255 and reads back as -1.
  bytes[kBirthdayDayOffset] = static_cast<std::uint8_t>(day);
  bytes[kBirthdayMonthOffset] = static_cast<std::uint8_t>(month);
  bytes[kBirthdayYearOffset] = static_cast<std::uint8_t>(year);
}

}  // namespace natal

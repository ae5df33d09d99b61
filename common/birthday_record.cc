#include "common/birthday_record.h"

#include <algorithm>
#include <cstring>

namespace natal {

std::string BirthdayRecord::name() const {
  // A length byte above 35 comes only from a foreign or damaged file; the
  // field holds no more than 35 characters, so that is all there is to read.
  const std::size_t length = std::min<std::size_t>(name_field[0], kBirthdayNameLimit);
  return std::string(reinterpret_cast<const char*>(name_field.data() + 1), length);
}

void BirthdayRecord::set_name(std::string_view name) {
  const std::size_t length = std::min(name.size(), kBirthdayNameLimit);
  name_field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(name_field.data() + 1, name.data(), length);
}

void BirthdayRecord::SetNotRevealed() {
  day = kNotRevealedMark;
  month = kNotRevealedMark;
  year = kNotRevealedMark;
}

bool BirthdayRecord::IsNotRevealed() const {
  return day == kNotRevealedMark && month == kNotRevealedMark && year == kNotRevealedMark;
}

bool BirthdayRecord::SameNameAndDate(const BirthdayRecord& other) const {
  return name() == other.name() && day == other.day && month == other.month && year == other.year;
}

BirthdayRecord BirthdayRecord::FromBytes(std::span<const std::uint8_t, kBirthdayRecordSize> bytes) {
  BirthdayRecord record;
  record.AssignFromBytes(bytes);
  return record;
}

void BirthdayRecord::AssignFromBytes(std::span<const std::uint8_t, kBirthdayRecordSize> bytes) {
  std::memcpy(name_field.data(), bytes.data(), name_field.size());
  day = static_cast<std::int8_t>(bytes[36]);
  month = static_cast<std::int8_t>(bytes[37]);
  year = static_cast<std::int8_t>(bytes[38]);
}

void BirthdayRecord::ToBytes(std::span<std::uint8_t, kBirthdayRecordSize> bytes) const {
  std::memcpy(bytes.data(), name_field.data(), name_field.size());
  bytes[36] = static_cast<std::uint8_t>(day);
  bytes[37] = static_cast<std::uint8_t>(month);
  bytes[38] = static_cast<std::uint8_t>(year);
}

}  // namespace natal

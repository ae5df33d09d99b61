// One 39-byte record of the birthday data file, byte for byte:
//   0      name length, 0 to 35
//   1..35  name characters (CP437); bytes behind the length carry no meaning
//   36     day, signed 8-bit
//   37     month, signed 8-bit
//   38     year, last two digits, signed 8-bit
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/counted_string.h"
#include "platform/key.h"

namespace natal {

inline constexpr std::size_t kBirthdayRecordSize = 39;
inline constexpr std::size_t kBirthdayNameLimit = 35;
inline constexpr std::size_t kBirthdayDayOffset = 36;
inline constexpr std::size_t kBirthdayMonthOffset = 37;
inline constexpr std::size_t kBirthdayYearOffset = 38;
// The date stored for a caller who declines to give one: 99/99/99.
inline constexpr std::int8_t kNotRevealedMark = 99;

struct BirthdayRecord {
  // The length byte and the 35 name bytes, kept whole so a record read and
  // written back is unchanged behind the name.
  std::array<std::uint8_t, 1 + kBirthdayNameLimit> name_field{};
  std::int8_t day = 0;
  std::int8_t month = 0;
  std::int8_t year = 0;

  // The name as stored (a length above 35 reads as 35).
  std::string name() const;
  // Sets the name, cut to 35; the bytes behind it stay as they were.
  void set_name(std::string_view name);
  void SetNotRevealed();
  // The same user and date: what a reader sees of a record. The bytes behind
  // the name carry no meaning and are not compared.
  bool SameNameAndDate(const BirthdayRecord& other) const;

  static BirthdayRecord FromBytes(std::span<const std::uint8_t, kBirthdayRecordSize> bytes);
  // FromBytes into an existing record, which a scan reuses: no temporary to
  // copy per record.
  void AssignFromBytes(std::span<const std::uint8_t, kBirthdayRecordSize> bytes);
  void ToBytes(std::span<std::uint8_t, kBirthdayRecordSize> bytes) const;
};

// The date as it is typed, at the door's question and on Natal-E's form:
// DD/MM/YY, each field two digit keys, the first from 0 to the field's
// `highest_tens`, the second any digit. Nothing else is checked: 39/19/99
// is taken as typed.
struct BirthDateField {
  std::int8_t BirthdayRecord::*value;
  char highest_tens;
};
inline constexpr BirthDateField kBirthDateFields[] = {
    {&BirthdayRecord::day, '3'}, {&BirthdayRecord::month, '1'}, {&BirthdayRecord::year, '9'}};
// The value of `key` as the field's first digit (`first`) or its second;
// none for a key the field does not take.
inline std::optional<int> BirthDateDigit(Key key, const BirthDateField& field, bool first) {
  return DigitValue(key, '0', first ? field.highest_tens : '9');
}

// A record read in place from a block of the file: no copy, valid as long
// as the block is. Every accessor is inline with constant offsets, so a
// scan's per-record test costs a load or two.
class BirthdayRecordView {
 public:
  explicit BirthdayRecordView(const std::uint8_t* bytes) : bytes_(bytes) {}
  // As BirthdayRecord::name(): a length above 35 reads as 35.
  std::size_t name_length() const { return CountedLength(bytes_, kBirthdayNameLimit); }
  std::string_view name() const { return CountedText(bytes_, kBirthdayNameLimit); }
  std::int8_t day() const { return static_cast<std::int8_t>(bytes_[kBirthdayDayOffset]); }
  std::int8_t month() const { return static_cast<std::int8_t>(bytes_[kBirthdayMonthOffset]); }
  std::int8_t year() const { return static_cast<std::int8_t>(bytes_[kBirthdayYearOffset]); }
  // Day and month as one value, for comparing a record's date with
  // DayAndMonth of a wanted one in a single test.
  unsigned day_and_month() const {
    return bytes_[kBirthdayDayOffset] | (unsigned{bytes_[kBirthdayMonthOffset]} << 8);
  }
  static constexpr unsigned DayAndMonth(int day, int month) {
    return static_cast<std::uint8_t>(day) | (unsigned{static_cast<std::uint8_t>(month)} << 8);
  }
  std::span<const std::uint8_t, kBirthdayRecordSize> bytes() const {
    return std::span<const std::uint8_t, kBirthdayRecordSize>(bytes_, kBirthdayRecordSize);
  }

 private:
  const std::uint8_t* bytes_;
};

}  // namespace natal

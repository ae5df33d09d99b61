/*
 * Checks that a 39-byte birthday record survives decoding and encoding without losing a byte, junk
 * and a damaged length included. One table of raw records with their expected fields feeds two
 * tests: the first converts each record in memory, the second reads them from a file and writes
 * them back in place. The remaining tests change a decoded record through its setters and look at
 * the raw bytes that result.
 */
#include "common/birthday_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/birthday_file.h"
#include "tests/common/birthday_test_util.h"
#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::RecordBytes;

struct LayoutCase {
  const char* what;
  std::string bytes;  // 39 bytes as they lie in the file
  // What a reader must see, which can differ from what the length byte in `bytes` claims.
  std::string name;
  int day, month, year;
};

// Junk behind a name's last character, as another writer may leave it.
std::string WithJunkBehindName(std::string bytes, std::size_t name_length) {
  // Byte 0 is the length and 36 to 38 are the date, so only name bytes change. With a 16-character
  // name, bytes 17 to 35 become 0xB1 to 0xC3: none is zero and no two are alike, so a cleared or
  // shifted byte shows.
  for (std::size_t i = 1 + name_length; i < 36; ++i) bytes[i] = static_cast<char>(0xA0 + i);
  return bytes;
}

std::vector<LayoutCase> LayoutCases() {
  const std::string cp437_name = "J\x81rgen M\x94ller \xAE\xAF";  // Jürgen Möller «»
  const std::string full_name(35, 'Z');
  std::string long_length = RecordBytes(full_name, 5, 6, 7);
  // Readers must cut this to 35 characters, yet encoding must give back the 40.
  long_length[0] = 40;  // a damaged length byte
  return {
      {"cp437 name, junk behind it", WithJunkBehindName(RecordBytes(cp437_name, 21, 12, 65), 16),
       cp437_name, 21, 12, 65},
      {"35 characters, not revealed", RecordBytes(full_name, 99, 99, 99), full_name, 99, 99, 99},
      {"empty name, all junk, negative bytes",
       WithJunkBehindName(RecordBytes("", -10, -1, -128), 0), "", -10, -1, -128},
      {"length byte above 35", long_length, full_name, 5, 6, 7},
  };
}

// The span only points into `bytes`, which must hold at least 39 bytes and outlive it.
std::span<const std::uint8_t, kBirthdayRecordSize> AsRecord(const std::string& bytes) {
  return std::span<const std::uint8_t, kBirthdayRecordSize>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), kBirthdayRecordSize);
}

TEST(BirthdayRecordTest, DecodesAndEncodesByteForByte) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.bytes.size(), kBirthdayRecordSize);
    const BirthdayRecord record = BirthdayRecord::FromBytes(AsRecord(c.bytes));
    EXPECT_EQ(record.name(), c.name);
    EXPECT_EQ(record.day, c.day);
    EXPECT_EQ(record.month, c.month);
    EXPECT_EQ(record.year, c.year);
    // The scan's view reads the same bytes in place.
    const BirthdayRecordView view(AsRecord(c.bytes).data());
    EXPECT_EQ(view.name(), c.name);
    EXPECT_EQ(view.name_length(), c.name.size());
    EXPECT_EQ(view.day(), c.day);
    EXPECT_EQ(view.month(), c.month);
    EXPECT_EQ(view.year(), c.year);
    EXPECT_EQ(view.day_and_month(), BirthdayRecordView::DayAndMonth(c.day, c.month));
    // Swapping day and month must change the combined value; with 99 and 99 the swap changes
    // nothing, so that case is skipped.
    if (c.day != c.month) {
      EXPECT_NE(view.day_and_month(), BirthdayRecordView::DayAndMonth(c.month, c.day));
    }
    // Starts as zeros, so a junk byte that ToBytes() left out would differ from the original.
    std::string back(kBirthdayRecordSize, '\0');
    record.ToBytes(std::span<std::uint8_t, kBirthdayRecordSize>(
        reinterpret_cast<std::uint8_t*>(back.data()), kBirthdayRecordSize));
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(BirthdayRecordTest, FileReadBackAndRewrittenIsByteIdentical) {
  testing::ScopedTempDir dir;
  std::string fixture;
  for (const LayoutCase& c : LayoutCases()) fixture += c.bytes;
  dir.WriteFile("Natal-K.Dat", fixture);

  BirthdayFile file;
  ASSERT_TRUE(file.OpenExisting());
  std::vector<BirthdayRecord> records;
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(file.AtEnd());
    BirthdayRecord record;
    file.ReadNext(record);
    EXPECT_EQ(record.name(), c.name);
    EXPECT_EQ(record.day, c.day);
    records.push_back(record);
  }
  EXPECT_TRUE(file.AtEnd());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    // Each record is both the one expected in the slot and the one written, so any byte lost in
    // decoding would alter the file.
    EXPECT_TRUE(file.WriteAtIfUnchanged(index, records[i], records[i]));
  }
  file.Close();
  EXPECT_EQ(dir.ReadFile("Natal-K.Dat"), fixture);
}

TEST(BirthdayRecordTest, SetNameCutsTo35AndKeepsBytesBehind) {
  const std::string junk = WithJunkBehindName(RecordBytes("", 1, 2, 3), 0);
  BirthdayRecord record = BirthdayRecord::FromBytes(AsRecord(junk));

  record.set_name("Abc Def");
  EXPECT_EQ(record.name(), "Abc Def");
  EXPECT_EQ(record.name_field[0], 7);
  // The new name fills bytes 1 to 7; from byte 8 on the old junk must remain.
  for (std::size_t i = 8; i < record.name_field.size(); ++i) {
    EXPECT_EQ(record.name_field[i], static_cast<std::uint8_t>(junk[i])) << "byte " << i;
  }

  // 43 characters go in; the last 8 are dropped and the length byte says 35.
  record.set_name(std::string(35, 'x') + "overflow");
  EXPECT_EQ(record.name(), std::string(35, 'x'));
  EXPECT_EQ(record.name_field[0], 35);
}

TEST(BirthdayRecordTest, NotRevealedIs999999) {
  BirthdayRecord record = testing::MakeRecord("Abc Def", 21, 12, 65);
  EXPECT_FALSE(testing::IsNotRevealed(record));
  record.SetNotRevealed();
  EXPECT_TRUE(testing::IsNotRevealed(record));
  std::array<std::uint8_t, kBirthdayRecordSize> bytes{};
  record.ToBytes(bytes);
  EXPECT_EQ(bytes[36], 99);
  EXPECT_EQ(bytes[37], 99);
  EXPECT_EQ(bytes[38], 99);
  // Day and month are still 99, so one differing field is enough to make the date count as
  // revealed.
  record.year = 98;
  EXPECT_FALSE(testing::IsNotRevealed(record));
}

}  // namespace
}  // namespace natal

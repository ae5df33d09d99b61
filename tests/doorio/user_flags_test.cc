/*
 * Checks how one flag bit is set or cleared in the fixed-size records of a USERS.BBS file. Each
 * test writes a file of built records, runs the update by user name or for everybody, then
 * compares the entire file, so a stray change to any other byte fails too. The update returns 0
 * when a record matched, 1 when nothing was eligible and 2 when there is no file; a file that
 * cannot be opened ends the program instead.
 */
#include "doorio/user_flags.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/exit_code_of.h"
#include "tests/support/fakes.h"
#include "tests/support/qbbs_records.h"

namespace natal::testing {
namespace {

// Length of one record in bytes; adding it to an offset reaches the second record of a file.
constexpr std::size_t kRecord = 158;

class UserFlagTest : public ::testing::Test {
 protected:
  void WriteUsers(const std::vector<std::string>& records) {
    dir_.WriteFile("qbbs/USERS.BBS", Join(records));
  }
  std::string Users() const { return dir_.ReadFile("qbbs/USERS.BBS"); }
  ScopedTempDir dir_;
};

// Flags count from 1, eight to a byte, lowest bit first, from offset 120 of the record. Flag 11
// gives (11 - 1) / 8 = 1, so byte 121, and (11 - 1) % 8 = 2, so mask 0x04.
struct FlagCase {
  std::uint8_t flag;
  std::size_t byte_offset;
  std::uint8_t mask;
};

TEST_F(UserFlagTest, EachFlagIsItsBitInItsSet) {
  const FlagCase cases[] = {{1, 120, 0x01},  {8, 120, 0x80},  {9, 121, 0x01},
                            {11, 121, 0x04}, {17, 122, 0x01}, {32, 123, 0x80}};
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    WriteUsers({UserRecord("Other User"), UserRecord("John Smith")});
    EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smith", c.flag, user_flag::kSet), 0);
    std::string expected = Join({UserRecord("Other User"), UserRecord("John Smith")});
    // The target is the second record: flag 1 lands at 158 + 120 = 278 in the file.
    expected[kRecord + c.byte_offset] = static_cast<char>(c.mask);
    EXPECT_EQ(Users(), expected);

    EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smith", c.flag, user_flag::kClear), 0);
    EXPECT_EQ(Users(), Join({UserRecord("Other User"), UserRecord("John Smith")}));
  }
}

// A bit that already has the wanted state still counts as success: the result is 0, not 1.
TEST_F(UserFlagTest, SetOnSetAndClearOnClearLeaveTheRecordAsItWas) {
  WriteUsers({UserRecord("John Smith", 0x01, 0xFE, 0x00, 0x80)});
  EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smith", 1, user_flag::kSet), 0);
  EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smith", 9, user_flag::kClear), 0);
  EXPECT_EQ(Users(), UserRecord("John Smith", 0x01, 0xFE, 0x00, 0x80));
}

// Flag 3 is bit 2, so 0xFF becomes 0xFB; flag 10 is bit 1 of the second byte, so 0x00 becomes
// 0x02. The name matches in any case.
TEST_F(UserFlagTest, OtherBitsOfTheByteStay) {
  WriteUsers({UserRecord("John Smith", 0xFF, 0x00)});
  EXPECT_EQ(UpdateUserFlag("qbbs/", "john smith", 3, user_flag::kClear), 0);
  EXPECT_EQ(UpdateUserFlag("qbbs/", "JOHN SMITH", 10, user_flag::kSet), 0);
  EXPECT_EQ(Users(), UserRecord("John Smith", 0xFB, 0x02));
}

// Bob already has flag 32, which must neither stop the pass nor toggle his bit.
TEST_F(UserFlagTest, AllInAnyCaseChangesEveryRecord) {
  for (std::string_view all : {"ALL", "All", "all"}) {
    SCOPED_TRACE(all);
    WriteUsers({UserRecord("Ann"), UserRecord("Bob", 0, 0, 0, 0x80), UserRecord("Cy")});
    EXPECT_EQ(UpdateUserFlag("qbbs/", all, 32, user_flag::kSet), 0);
    EXPECT_EQ(Users(), Join({UserRecord("Ann", 0, 0, 0, 0x80), UserRecord("Bob", 0, 0, 0, 0x80),
                             UserRecord("Cy", 0, 0, 0, 0x80)}));
  }
}

// The comparison ignores case, so the upper-case record wins over the later one with the exact
// spelling.
TEST_F(UserFlagTest, NamedUserChangesOnlyTheFirstMatchInFileOrder) {
  WriteUsers({UserRecord("Ann"), UserRecord("JOHN SMITH"), UserRecord("John Smith")});
  EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smith", 1, user_flag::kSet), 0);
  EXPECT_EQ(Users(),
            Join({UserRecord("Ann"), UserRecord("JOHN SMITH", 1), UserRecord("John Smith")}));
}

// A board's file is read in blocks: a user past the first block, and the
// last record, are found and changed alone.
TEST_F(UserFlagTest, UsersBeyondTheFirstBlockAreFound) {
  // 2000 records of 158 bytes make 316,000 bytes; Member 1500 starts at byte 237,000.
  std::vector<std::string> records;
  for (int i = 0; i < 2000; ++i) records.push_back(UserRecord("Member " + std::to_string(i)));
  for (const char* name : {"Member 1500", "Member 1999"}) {
    SCOPED_TRACE(name);
    WriteUsers(records);
    EXPECT_EQ(UpdateUserFlag("qbbs/", name, 1, user_flag::kSet), 0);
    std::vector<std::string> expected = records;
    // "Member " is 7 characters long, so the rest of the name is the record's index.
    const int at = std::stoi(std::string(name).substr(7));
    expected[static_cast<std::size_t>(at)] = UserRecord(name, 1);
    EXPECT_EQ(Users(), Join(expected));
  }
}

// The whole name must match: a shorter beginning finds nobody, and neither does an empty name.
TEST_F(UserFlagTest, NoMatchWritesNothing) {
  WriteUsers({UserRecord("Ann"), UserRecord("John Smith")});
  EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smit", 1, user_flag::kSet), 1);
  EXPECT_EQ(UpdateUserFlag("qbbs/", "", 1, user_flag::kSet), 1);
  EXPECT_EQ(Users(), Join({UserRecord("Ann"), UserRecord("John Smith")}));
}

TEST_F(UserFlagTest, EmptyFileMatchesNobody) {
  WriteUsers({});
  EXPECT_EQ(UpdateUserFlag("qbbs/", "ALL", 1, user_flag::kSet), 1);
  EXPECT_EQ(Users(), "");
}

TEST_F(UserFlagTest, PartialLastRecordIsNeverTouched) {
  // One full record plus 4 bytes of a second. The literal is split because "\x03Bob" would read
  // the B as another hex digit.
  const std::string bytes = UserRecord("Ann") + std::string(
                                                    "\x03"
                                                    "Bob",
                                                    4);
  dir_.WriteFile("qbbs/USERS.BBS", bytes);
  EXPECT_EQ(UpdateUserFlag("qbbs/", "Bob", 1, user_flag::kSet), 1);
  EXPECT_EQ(Users(), bytes);
}

TEST_F(UserFlagTest, MissingFileIsResultTwoAndStaysMissing) {
  // Writing another file creates the qbbs directory, so only USERS.BBS itself is missing.
  dir_.WriteFile("qbbs/keep", "");
  EXPECT_EQ(UpdateUserFlag("qbbs/", "John Smith", 1, user_flag::kSet), 2);
  EXPECT_FALSE(dir_.Exists("qbbs/USERS.BBS"));
  EXPECT_FALSE(dir_.Exists("qbbs/users.bbs"));
}

TEST_F(UserFlagTest, EmptyDirectoryMeansTheCurrentOne) {
  // The mixed-case file name must be found and updated in place under that same name.
  dir_.WriteFile("Users.Bbs", UserRecord("Ann"));
  EXPECT_EQ(UpdateUserFlag("", "ann", 2, user_flag::kSet), 0);
  EXPECT_EQ(dir_.ReadFile("Users.Bbs"), UserRecord("Ann", 2));
}

TEST_F(UserFlagTest, FlagOutsideTheSetsWritesNothing) {
  // With every flag bit on, a clear that strayed outside 1 to 32 into a neighbouring set would
  // show.
  WriteUsers({UserRecord("Ann", 0xFF, 0xFF, 0xFF, 0xFF)});
  EXPECT_EQ(UpdateUserFlag("qbbs/", "Ann", 0, user_flag::kClear), 1);
  EXPECT_EQ(UpdateUserFlag("qbbs/", "Ann", 33, user_flag::kClear), 1);
  EXPECT_EQ(Users(), UserRecord("Ann", 0xFF, 0xFF, 0xFF, 0xFF));
}

// A directory where USERS.BBS should be is found by the search but cannot
// be opened: that is a failed open (access denied), not "no USERS.BBS".
TEST(UpdateUserFlagOnADirectory, EndsWithAccessDenied) {
  ScopedTempDir dir;
  ASSERT_EQ(mkdir("USERS.BBS", 0755), 0);
  // Here 5 is the code the program ends with, not a value returned by the call.
  EXPECT_EQ(ExitCodeOf([] { UpdateUserFlag("", "Ann", 1, user_flag::kSet); }), 5);
}

}  // namespace
}  // namespace natal::testing

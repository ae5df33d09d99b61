// A USERS.BBS record's name as its two readers see it: the door's flag
// update and natal-host's enrolment both find a user through
// UsersBbsRecordView, so a record that one of them finds the other finds
// too, whatever its length byte says.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/quickbbs_records.h"
#include "doorio/user_flags.h"
#include "tests/support/fakes.h"
#include "tests/support/host_process.h"
#include "tools/natal_host/board.h"
#include "tools/natal_host/user_file.h"

namespace natal::host {
namespace {

using natal::testing::ScopedTempDir;

// One record whose length byte is `length`, followed by that many letters
// (to the record's end at most).
std::string RecordOfLength(std::size_t length, const std::string& name) {
  std::string record(users_bbs::kRecordSize, '\0');
  record[0] = static_cast<char>(length);
  record.replace(1, name.size(), name);
  return record;
}

std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

TEST(UsersBbsRecord, TheDoorAndTheHostFindTheSameNames) {
  struct Case {
    std::size_t length;     // the record's length byte
    std::size_t asked_for;  // the letters of the name asked for
    bool found;
  };
  const Case cases[] = {
      {35, 35, true}, {35, 34, false}, {36, 36, true},   {36, 35, false},
      {40, 40, true}, {40, 35, false}, {157, 157, true}, {157, 35, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length byte " + std::to_string(c.length) + ", asked for " +
                 std::to_string(c.asked_for));
    const std::string record = RecordOfLength(c.length, Letters(c.length));
    const std::string wanted = Letters(c.asked_for);
    EXPECT_EQ(
        UsersBbsRecordView(reinterpret_cast<const std::uint8_t*>(record.data())).HoldsName(wanted),
        c.found);

    ScopedTempDir dir;
    natal::testing::WriteHostBoard(dir.path() + "/board");
    dir.WriteFile("board/qbbs/USERS.BBS", record);
    const std::uint8_t door =
        UpdateUserFlag(dir.path() + "/board/qbbs/", wanted, 1, user_flag::kSet);
    EXPECT_EQ(door == user_flag::kChanged, c.found) << "the door";

    dir.WriteFile("board/qbbs/USERS.BBS", record);
    Board board;
    std::string err;
    ASSERT_TRUE(OpenBoard(dir.path() + "/board", &board, &err)) << err;
    int number = 0;
    ASSERT_TRUE(KeepUserRecord(board, wanted, &number, &err)) << err;
    // Found: its own record; not found: a record appended for it.
    EXPECT_EQ(number == 1, c.found) << "natal-host";
  }
}

}  // namespace
}  // namespace natal::host

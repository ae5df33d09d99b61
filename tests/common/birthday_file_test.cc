#include "common/birthday_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "tests/common/birthday_test_util.h"
#include "tests/support/fakes.h"
#include "tests/support/size_limited_child.h"

namespace natal {
namespace {

using testing::MakeRecord;
using testing::ReadAllNames;
using testing::RecordBytes;
using testing::ScopedTempDir;
using Names = std::vector<std::string>;

constexpr const char* kFile = "Natal-K.Dat";

std::string FileOf(const Names& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += RecordBytes(name, 1, 2, 3);
  return bytes;
}

// The DOS error number that `action` ends with, or 0.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return 0;
}

// Runs `action` in a child process without root's power over file modes and
// returns its exit code.
int RunUnprivileged(const std::function<int()>& action) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 90;
    if (geteuid() == 0) {
      const gid_t nogroup = 65534;
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
          setresuid(nobody, nobody, nobody) != 0) {
        _exit(91);
      }
    }
    try {
      code = action();
    } catch (...) {
      code = 92;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BirthdayFileOpenTest, CreatesAMissingFileEmpty) {
  ScopedTempDir dir;
  BirthdayFile file;
  EXPECT_EQ(file.OpenOrCreate(), OpenResult::kCreated);
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_TRUE(file.AtEnd());
  EXPECT_TRUE(file.AppendUnlessNamed(MakeRecord("Abc Def")));
  file.Close();
  EXPECT_EQ(dir.ReadFile(kFile), RecordBytes("Abc Def", 1, 1, 70));
}

TEST(BirthdayFileOpenTest, OpensAnExistingFileUntouchedInEitherSpelling) {
  ScopedTempDir dir;
  const std::string fixture = FileOf({"Abc Def", "Ghi"});
  dir.WriteFile(kFile, fixture);
  {
    BirthdayFile door;
    EXPECT_EQ(door.OpenOrCreate(), OpenResult::kOpened);
    EXPECT_EQ(door.RecordCount(), 2);
    EXPECT_EQ(door.Position(), 0);
    BirthdayFile editor;
    EXPECT_TRUE(editor.OpenExisting());  // "Natal-k.dat" finds "Natal-K.Dat"
    EXPECT_EQ(ReadAllNames(editor), (Names{"Abc Def", "Ghi"}));
  }
  EXPECT_EQ(dir.ReadFile(kFile), fixture);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(BirthdayFileOpenTest, EditorDoesNotCreate) {
  ScopedTempDir dir;
  BirthdayFile editor;
  EXPECT_FALSE(editor.OpenExisting());
  EXPECT_FALSE(dir.Exists(kFile));
  EXPECT_FALSE(dir.Exists("Natal-k.dat"));
}

// An existing file that may not be opened for reading and writing fails and
// keeps every byte; nothing is created beside it.
TEST(BirthdayFileOpenTest, ExistingFileWithoutPermissionFailsAndIsKept) {
  const struct {
    const char* what;
    mode_t mode;
  } cases[] = {{"no access", 0000}, {"read only", 0444}, {"write only", 0222}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the child may search it
    const std::string fixture = FileOf({"Abc Def"});
    dir.WriteFile(kFile, fixture);
    ASSERT_EQ(chmod(kFile, c.mode), 0);
    const int code = RunUnprivileged([] {
      BirthdayFile door;
      if (door.OpenOrCreate() != OpenResult::kFailed) return 1;
      BirthdayFile editor;
      return editor.OpenExisting() ? 2 : 0;
    });
    EXPECT_EQ(code, 0);
    chmod(kFile, 0644);
    EXPECT_EQ(dir.ReadFile(kFile), fixture);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(BirthdayFileOpenTest, FailsWhenNeitherOpenedNorCreated) {
  ScopedTempDir dir;
  std::filesystem::create_directory(kFile);  // a directory where the file belongs
  BirthdayFile file;
  EXPECT_EQ(file.OpenOrCreate(), OpenResult::kFailed);
  EXPECT_EQ(file.OpenOrCreate("NoSuchDir/Natal-K.Dat"), OpenResult::kFailed);
  EXPECT_FALSE(dir.Exists("NoSuchDir"));
  EXPECT_TRUE(std::filesystem::is_directory(kFile));
}

TEST(BirthdayFileTest, RemoveKeepsTheFileDense) {
  const struct {
    const char* what;
    Names before;
    std::int64_t index;
    Names after;
    std::string moved;
  } cases[] = {
      {"first of three", {"r0", "r1", "r2"}, 0, {"r2", "r1"}, "r2"},
      {"middle of three", {"r0", "r1", "r2"}, 1, {"r0", "r2"}, "r2"},
      {"the last", {"r0", "r1", "r2"}, 2, {"r0", "r1"}, "r2"},
      {"the only one", {"r0"}, 0, {}, "r0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    dir.WriteFile(kFile, FileOf(c.before));
    BirthdayFile file;
    ASSERT_TRUE(file.OpenExisting());
    BirthdayRecord moved;
    ASSERT_TRUE(file.RemoveAtIfUnchanged(c.index, MakeRecord(c.before[c.index], 1, 2, 3), moved));
    EXPECT_EQ(moved.name(), c.moved);
    EXPECT_EQ(file.Position(), static_cast<std::int64_t>(c.after.size()));
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(dir.ReadFile(kFile), FileOf(c.after));
  }
}

// A slot that another process removed first is not removed again: that
// would cut off a record nobody asked to remove.
TEST(BirthdayFileTest, RemoveOfASlotGoneMeanwhileChangesNothing) {
  ScopedTempDir dir;
  dir.WriteFile(kFile, FileOf({"r0", "r1", "r2"}));
  BirthdayFile editor, other;
  ASSERT_TRUE(editor.OpenExisting());
  ASSERT_TRUE(other.OpenExisting());
  ASSERT_TRUE(testing::RemoveSlot(other, 2));
  BirthdayRecord moved;
  EXPECT_FALSE(editor.RemoveAtIfUnchanged(2, MakeRecord("r2", 1, 2, 3), moved));
  EXPECT_EQ(dir.ReadFile(kFile), FileOf({"r0", "r1"}));
}

// The editor's checked save and delete: only while the slot still holds
// the record shown (its name and date; the bytes behind the name do not
// count), else nothing at all is written.
TEST(BirthdayFileTest, CheckedWriteAndRemoveActOnlyOnTheRecordShown) {
  struct Case {
    const char* what;
    std::int64_t index;
    BirthdayRecord shown;
    bool acts;
  } cases[] = {
      {"the record shown", 1, MakeRecord("r1", 1, 2, 3), true},
      {"another date", 1, MakeRecord("r1", 1, 2, 4), false},
      {"another name", 1, MakeRecord("r2", 1, 2, 3), false},
      {"a slot past the end", 3, MakeRecord("r1", 1, 2, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool remove : {false, true}) {
      ScopedTempDir dir;
      std::string bytes = FileOf({"r0", "r1", "r2"});
      bytes[39 + 30] = '\x55';  // behind r1's name
      dir.WriteFile(kFile, bytes);
      BirthdayFile file;
      ASSERT_TRUE(file.OpenExisting());
      file.SeekTo(c.index + 1);
      BirthdayRecord moved;
      const bool acted = remove ? file.RemoveAtIfUnchanged(c.index, c.shown, moved)
                                : file.WriteAtIfUnchanged(c.index, c.shown, MakeRecord("new"));
      EXPECT_EQ(acted, c.acts);
      if (!c.acts) {
        EXPECT_EQ(dir.ReadFile(kFile), bytes);
        EXPECT_EQ(file.Position(), c.index + 1);
      } else if (remove) {
        EXPECT_EQ(moved.name(), "r2");
        EXPECT_EQ(dir.ReadFile(kFile), FileOf({"r0", "r2"}));
      } else {
        const std::string after = dir.ReadFile(kFile);
        EXPECT_EQ(after.substr(39, 4), std::string("\x03new", 4));
        EXPECT_EQ(after.substr(0, 39), bytes.substr(0, 39));
        EXPECT_EQ(after.substr(78), bytes.substr(78));
        EXPECT_EQ(file.Position(), c.index + 1);
        BirthdayRecord next;
        file.ReadNext(next);
        EXPECT_EQ(next.name(), "r2");
      }
    }
  }
}

TEST(BirthdayFileTest, TornTailIsNeverReadAndIsOverwritten) {
  ScopedTempDir dir;
  dir.WriteFile(kFile, FileOf({"r0", "r1", "r2"}) + std::string(17, '\x7f'));
  BirthdayFile file;
  ASSERT_EQ(file.OpenOrCreate(), OpenResult::kOpened);
  EXPECT_EQ(file.RecordCount(), 3);
  EXPECT_EQ(ReadAllNames(file), (Names{"r0", "r1", "r2"}));
  BirthdayRecord record;
  EXPECT_EQ(ErrorOf([&] { file.ReadNext(record); }), dos_error::kReadPastEnd);

  EXPECT_TRUE(file.AppendUnlessNamed(MakeRecord("r3", 1, 2, 3)));
  EXPECT_EQ(file.Position(), 4);
  file.Close();
  EXPECT_EQ(dir.ReadFile(kFile), FileOf({"r0", "r1", "r2", "r3"}));
}

// A disk that fills up in the middle of a record: the append ends with 101
// and the file keeps its whole records, with no stray byte behind them.
TEST(BirthdayFileTest, AppendCutShortLeavesWholeRecords) {
  ScopedTempDir dir;
  const std::string before = FileOf({"r0", "r1"});
  dir.WriteFile(kFile, before);
  const int code = testing::RunWithFileSizeLimit(before.size() + 1, [&] {
    BirthdayFile file;
    if (file.OpenOrCreate() != OpenResult::kOpened) return 90;
    return ErrorOf([&] { file.AppendUnlessNamed(MakeRecord("r2", 1, 2, 3)); });
  });
  EXPECT_EQ(code, dos_error::kShortWrite);
  EXPECT_EQ(dir.ReadFile(kFile), before);
}

TEST(BirthdayFileTest, ReadAtTheEndIsError100) {
  ScopedTempDir dir;
  BirthdayFile file;
  ASSERT_EQ(file.OpenOrCreate(), OpenResult::kCreated);
  BirthdayRecord record;
  EXPECT_EQ(ErrorOf([&] { file.ReadNext(record); }), dos_error::kReadPastEnd);
  ASSERT_TRUE(file.AppendUnlessNamed(MakeRecord("r0")));
  file.Rewind();
  file.ReadNext(record);
  EXPECT_EQ(ErrorOf([&] { file.ReadNext(record); }), dos_error::kReadPastEnd);
  file.SeekTo(5);
  EXPECT_EQ(ErrorOf([&] { file.ReadNext(record); }), dos_error::kReadPastEnd);
}

// The records already read ahead must not outlive this process's own change.
TEST(BirthdayFileTest, RemovedRecordIsNotReadFromTheReadAhead) {
  ScopedTempDir dir;
  dir.WriteFile(kFile, FileOf({"r0", "r1", "r2"}));
  BirthdayFile file;
  ASSERT_TRUE(file.OpenExisting());
  BirthdayRecord record;
  file.ReadNext(record);
  BirthdayRecord moved;
  ASSERT_TRUE(file.RemoveAtIfUnchanged(0, record, moved));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(ErrorOf([&] { file.ReadNext(record); }), dos_error::kReadPastEnd);
}

TEST(BirthdayFileTest, FindByNameIsExactAndCaseSensitive) {
  const Names on_file = {"Abc Def", "abc def", "Abc Def-Ghi", std::string(35, 'N')};
  const struct {
    std::string name;
    bool found;
    std::int64_t position;
  } cases[] = {
      {"abc def", true, 2},
      {"Abc Def-Ghi", true, 3},
      {"ABC DEF", false, 4},
      {"Abc", false, 4},
      {"Abc Def ", false, 4},
      {"", false, 4},
      {std::string(35, 'N'), true, 4},
  };
  ScopedTempDir dir;
  dir.WriteFile(kFile, FileOf(on_file));
  BirthdayFile file;
  ASSERT_TRUE(file.OpenExisting());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file.Rewind();
    EXPECT_EQ(file.FindByName(c.name), c.found);
    EXPECT_EQ(file.Position(), c.position);
  }
  // From the position on, not from the start.
  file.SeekTo(1);
  EXPECT_FALSE(file.FindByName("Abc Def"));
}

// Another node's changes reach a scan: appends made after the read-ahead was
// filled, and edits made before the scan began.
TEST(BirthdayFileTest, ScanSeesWhatOthersWrote) {
  for (int size : {5, 2000}) {  // read ahead whole, and in more than one block
    SCOPED_TRACE(size);
    ScopedTempDir dir;
    Names names;
    for (int i = 0; i < size; ++i) names.push_back("n" + std::to_string(i));
    dir.WriteFile(kFile, FileOf(names));
    BirthdayFile door, other;
    ASSERT_EQ(door.OpenOrCreate(), OpenResult::kOpened);
    ASSERT_TRUE(other.OpenExisting());

    BirthdayRecord record;
    door.ReadNext(record);
    ASSERT_TRUE(other.AppendUnlessNamed(MakeRecord("late")));
    ASSERT_TRUE(other.WriteAtIfUnchanged(0, MakeRecord("n0", 1, 2, 3), MakeRecord("edited")));
    EXPECT_TRUE(door.FindByName("late"));
    EXPECT_EQ(door.Position(), size + 1);

    names.push_back("late");
    names[0] = "edited";
    EXPECT_EQ(ReadAllNames(door), names);
  }
}

// The door's pass: every whole record from the position on, in order with
// its index, in one block or several; a torn tail is never visited.
TEST(BirthdayFileTest, ScanToEndVisitsEveryWholeRecordOnceInOrder) {
  const std::int64_t blocks = static_cast<std::int64_t>(BirthdayFile::kReadAheadRecords);
  for (std::int64_t size : {std::int64_t{0}, std::int64_t{3}, blocks, 2 * blocks + 5}) {
    for (std::int64_t from : {std::int64_t{0}, size / 2}) {
      SCOPED_TRACE(std::to_string(size) + " from " + std::to_string(from));
      ScopedTempDir dir;
      Names names;
      for (std::int64_t i = 0; i < size; ++i) names.push_back("n" + std::to_string(i));
      dir.WriteFile(kFile, FileOf(names) + "torn");
      BirthdayFile file;
      ASSERT_TRUE(file.OpenExisting());
      file.SeekTo(from);
      std::int64_t expected = from;
      file.ScanToEnd([&](std::int64_t index, BirthdayRecordView record) {
        EXPECT_EQ(index, expected);
        EXPECT_EQ(record.name(), "n" + std::to_string(index));
        ++expected;
      });
      EXPECT_EQ(expected, size);
      EXPECT_EQ(file.Position(), size);
    }
  }
}

TEST(BirthdayFileTest, AppendUnlessNamedAppendsOnce) {
  ScopedTempDir dir;
  dir.WriteFile(kFile, FileOf({"r0", "r1"}));
  BirthdayFile node1, node2;
  ASSERT_EQ(node1.OpenOrCreate(), OpenResult::kOpened);
  ASSERT_EQ(node2.OpenOrCreate(), OpenResult::kOpened);
  EXPECT_FALSE(node1.FindByName("Abc Def"));
  EXPECT_FALSE(node2.FindByName("Abc Def"));

  EXPECT_TRUE(node1.AppendUnlessNamed(MakeRecord("Abc Def")));
  EXPECT_EQ(node1.Position(), 3);
  ASSERT_TRUE(node2.AppendUnlessNamed(MakeRecord("r3")));
  EXPECT_FALSE(node2.AppendUnlessNamed(MakeRecord("Abc Def")));
  EXPECT_EQ(node2.Position(), 4);
  EXPECT_TRUE(node2.AppendUnlessNamed(MakeRecord("abc def")));
  EXPECT_EQ(ReadAllNames(node1), (Names{"r0", "r1", "Abc Def", "r3", "abc def"}));
}

// Removes since the scan move the last record, the new one, into the part
// already scanned, whether the file shrank or an add kept its count as the
// scan saw it: the name is still found.
TEST(BirthdayFileTest, AppendUnlessNamedFindsARecordMovedBehindTheScan) {
  const struct {
    int removes;
    Names after;
  } cases[] = {{1, {"Abc Def", "r1", "r2"}}, {2, {"Abc Def", "r2"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removes);
    ScopedTempDir dir;
    dir.WriteFile(kFile, FileOf({"r0", "r1", "r2"}));
    BirthdayFile door, other;
    ASSERT_EQ(door.OpenOrCreate(), OpenResult::kOpened);
    ASSERT_TRUE(other.OpenExisting());
    EXPECT_FALSE(door.FindByName("Abc Def"));
    ASSERT_TRUE(other.AppendUnlessNamed(MakeRecord("Abc Def")));
    for (int i = 0; i < c.removes; ++i) ASSERT_TRUE(testing::RemoveSlot(other, i));
    EXPECT_FALSE(door.AppendUnlessNamed(MakeRecord("Abc Def")));
    EXPECT_EQ(ReadAllNames(door), c.after);
  }
}

}  // namespace
}  // namespace natal

/*
 * Exercises TypedFile on real files in a scratch directory, using four-byte records so that
 * expected contents can be written as short strings. Most tests go through the fixture's one file
 * object, and open a second handle where they need to see what another user of the file sees.
 * Failures are compared as DOS error numbers, either returned by TryOpen or caught from a throwing
 * call. The last tests cover locking: how far the lock reaches, and how a wait for a held lock
 * proceeds or is broken off.
 */
#include "platform/typed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/lock_wait.h"
#include "platform/program_exit.h"
#include "tests/support/exit_code_of.h"
#include "tests/support/fakes.h"
#include "tests/support/size_limited_child.h"

namespace natal {
namespace {

using testing::ScopedTempDir;
using Record = std::array<std::uint8_t, 4>;

// Four equal bytes make a record readable in a file dump: R('b') is stored as "bbbb".
Record R(char c) { return {std::uint8_t(c), std::uint8_t(c), std::uint8_t(c), std::uint8_t(c)}; }

// The DOS number a throwing call ends with, or 0.
template <typename F>
int ErrorOf(F call) {
  // Only RunTimeError is turned into a number.
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return 0;
}

class TypedFileTest : public ::testing::Test {
 protected:
  // Declared before file_, so it is destroyed after it. The tests use bare relative names, even in
  // plain open() and mkfifo() calls, so they depend on this directory being the current one.
  ScopedTempDir dir_;
  // The record size in bytes; it must match the size of Record.
  TypedFile file_{4};
};

TEST_F(TypedFileTest, WritesReadsAndSeeksInRecords) {
  file_.Open("Natal-K.Dat", OpenMode::kCreateNew);
  for (char c : std::string("abc")) file_.Write(R(c));
  EXPECT_EQ(file_.RecordCount(), 3);
  EXPECT_EQ(file_.Position(), 3);
  file_.Seek(1);
  Record got{};
  file_.Read(got);
  EXPECT_EQ(got, R('b'));
  EXPECT_EQ(file_.Position(), 2);
  // The read moved the position on to 2, so it must go back for the write to replace "bbbb" and
  // not "cccc".
  file_.Seek(1);
  file_.Write(R('B'));
  file_.Close();
  EXPECT_EQ(dir_.ReadFile("Natal-K.Dat"), "aaaaBBBBcccc");
}

TEST_F(TypedFileTest, ReadAtTheEndOrOfAPartialRecordIsError100) {
  dir_.WriteFile("Short.Dat", "aaaabbbbcc");  // two records and a half
  file_.Open("SHORT.DAT", OpenMode::kReadOnly);
  EXPECT_EQ(file_.RecordCount(), 2);
  Record got{};
  // Ten bytes hold two whole records; record 2 starts at byte 8 and has only two of its four
  // bytes.
  file_.Seek(2);
  EXPECT_EQ(ErrorOf([&] { file_.Read(got); }), dos_error::kReadPastEnd);
  // Seeking beyond the end is itself no error; the read that follows reports it.
  file_.Seek(7);
  EXPECT_EQ(ErrorOf([&] { file_.Read(got); }), dos_error::kReadPastEnd);
}

TEST_F(TypedFileTest, RecordCountIsReadAfresh) {
  dir_.WriteFile("Natal-K.Dat", "aaaa");
  file_.Open("natal-k.dat", OpenMode::kReadOnly);
  EXPECT_EQ(file_.RecordCount(), 1);
  TypedFile other(4);
  other.Open("NATAL-K.DAT", OpenMode::kReadWrite);
  // The count is also the index just past the last record, so this write appends.
  other.Seek(other.RecordCount());
  other.Write(R('z'));
  EXPECT_EQ(file_.RecordCount(), 2);
}

TEST_F(TypedFileTest, TruncateCutsAtThePosition) {
  dir_.WriteFile("Natal-K.Dat", "aaaabbbbccccdd");
  file_.Open("Natal-K.Dat", OpenMode::kReadWrite);
  // Position 1 is byte 4: everything from there on goes, the two stray bytes at the end included.
  file_.Seek(1);
  file_.Truncate();
  EXPECT_EQ(file_.RecordCount(), 1);
  file_.Close();
  EXPECT_EQ(dir_.ReadFile("Natal-K.Dat"), "aaaa");
}

TEST_F(TypedFileTest, ReadBlockReadsWholeRecordsWithoutMoving) {
  dir_.WriteFile("Natal-K.Dat", "aaaabbbbccccddddeeeeff");
  file_.Open("Natal-K.Dat", OpenMode::kReadOnly);
  std::vector<std::uint8_t> out(3 * 4 + 2);  // room for three whole records
  EXPECT_EQ(file_.ReadBlock(1, out), 3u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 12), "bbbbccccdddd");
  EXPECT_EQ(file_.ReadBlock(4, out), 1u);  // the partial last record is not one
  // Record 5 would start at byte 20, where only "ff" is left. Finding no whole record gives 0, not
  // an error.
  EXPECT_EQ(file_.ReadBlock(5, out), 0u);
  EXPECT_EQ(file_.ReadBlock(99, out), 0u);
  EXPECT_EQ(file_.Position(), 0);
}

TEST_F(TypedFileTest, OpenErrors) {
  dir_.WriteFile("Here.Dat", "");
  // Makes the directory that the "dir" cases then find under another spelling.
  dir_.WriteFile("Dir/x", "");
  struct Case {
    std::string name;
    OpenMode mode;
    int expected;
  };
  const Case cases[] = {
      {"Missing.Dat", OpenMode::kReadOnly, dos_error::kFileNotFound},
      {"NoDir\\Missing.Dat", OpenMode::kReadWrite, dos_error::kPathNotFound},
      {"NoDir\\New.Dat", OpenMode::kCreateNew, dos_error::kPathNotFound},
      {"Here.Dat\\x", OpenMode::kReadOnly, dos_error::kPathNotFound},
      {"HERE.DAT", OpenMode::kCreateNew, dos_error::kAccessDenied},
      {"dir", OpenMode::kReadOnly, dos_error::kAccessDenied},
      {"dir", OpenMode::kReadWrite, dos_error::kAccessDenied},
      {"V:\\Here.Dat", OpenMode::kReadOnly, dos_error::kPathNotFound},
      {"Here.Dat", OpenMode::kReadOnly, 0},
  };
  // The V: case needs a drive with no setting, whatever the environment brought along.
  unsetenv("NATAL_DRIVE_V");
  for (const Case& c : cases) {
    // A new object for each case, so IsOpen tells of this attempt alone.
    TypedFile file(4);
    EXPECT_EQ(file.TryOpen(c.name, c.mode), c.expected) << c.name;
    EXPECT_EQ(file.IsOpen(), c.expected == 0) << c.name;
  }
  EXPECT_EQ(ErrorOf([&] { file_.Open("Missing.Dat", OpenMode::kReadOnly); }), 2);
}

TEST_F(TypedFileTest, CreateKeepsTheGivenSpelling) {
  file_.Open("Natal-K.Dat", OpenMode::kCreateNew);
  EXPECT_EQ(file_.host_path(), "Natal-K.Dat");
  EXPECT_TRUE(dir_.Exists("Natal-K.Dat"));
}

TEST_F(TypedFileTest, WriteErrors) {
  dir_.WriteFile("Natal-K.Dat", "aaaa");
  file_.Open("Natal-K.Dat", OpenMode::kReadOnly);
  EXPECT_EQ(ErrorOf([&] { file_.Write(R('x')); }), dos_error::kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { file_.Truncate(); }), dos_error::kAccessDenied);
  // A full disk in the middle of a record.
  EXPECT_EQ(testing::RunWithFileSizeLimit(6,
                                          [&] {
                                            TypedFile full(4);
                                            full.Open("Natal-K.Dat", OpenMode::kReadWrite);
                                            // Record 1 covers bytes 4 to 7, but the limit of 6
                                            // leaves room for bytes 4 and 5 only, so the write
                                            // stops halfway.
                                            full.Seek(1);
                                            return ErrorOf([&] { full.Write(R('x')); });
                                          }),
            dos_error::kShortWrite);
}

// A FIFO or a device is no file of records: refused at once, never waited on.
TEST_F(TypedFileTest, OnlyARegularFileOpens) {
  // Nobody opens the writing end, so a plain blocking open for reading would hang here.
  ASSERT_EQ(mkfifo("Natal-K.Dat", 0666), 0);
  for (const char* name : {"NATAL-K.DAT", "/dev/null", "/dev/full"}) {
    for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
      EXPECT_EQ(file_.TryOpen(name, mode), dos_error::kAccessDenied) << name;
    }
  }
}

TEST_F(TypedFileTest, ClosedFileIsError103) {
  Record got{};
  EXPECT_EQ(ErrorOf([&] { file_.Read(got); }), dos_error::kFileNotOpen);
  EXPECT_EQ(ErrorOf([&] { file_.RecordCount(); }), dos_error::kFileNotOpen);
}

// The lock shows to another open of the file as a write lock on all of it,
// and is gone when the lock object is.
TEST_F(TypedFileTest, ExclusiveLockCoversTheWholeFile) {
  dir_.WriteFile("Natal-K.Dat", "aaaa");
  file_.Open("Natal-K.Dat", OpenMode::kReadWrite);
  // A separate open has its own open file description, and these locks conflict between
  // descriptions even within one process.
  const int other = open("Natal-K.Dat", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  auto probe = [&] {
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 1000;  // beyond the end: the lock must reach there too
    query.l_len = 1;
    // This takes no lock: it overwrites query with the lock that stands in the way, or sets only
    // l_type to F_UNLCK if there is none.
    EXPECT_EQ(fcntl(other, F_OFD_GETLK, &query), 0);
    return query.l_type;
  };
  {
    TypedFile::ExclusiveLock lock(file_);
    EXPECT_EQ(probe(), F_WRLCK);
  }
  EXPECT_EQ(probe(), F_UNLCK);
  close(other);
}

// While another open holds the lock, the wait goes in watched steps: the
// watch's check runs between tries and may end the wait by throwing; once
// the other lets go, the lock is taken.
TEST_F(TypedFileTest, ExclusiveLockHeldElsewhereIsWaitedForInWatchedSteps) {
  dir_.WriteFile("Natal-K.Dat", "aaaa");
  file_.Open("Natal-K.Dat", OpenMode::kReadWrite);
  const int other = open("Natal-K.Dat", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // l_start and l_len stay 0, which means from the first byte to the end, however far the file
  // grows.
  auto set_other = [&](short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  };
  set_other(F_WRLCK);
  int waits = 0, checks = 0;
  file_.set_lock_wait(LockWaitWatch{.wait =
                                        [&](int step_ms) {
                                          EXPECT_EQ(step_ms, kLockWaitStepMs);
                                          ++waits;
                                        },
                                    .check =
                                        [&] {
                                          if (++checks == 3) set_other(F_UNLCK);
                                        }});
  { TypedFile::ExclusiveLock lock(file_); }
  // The first two checks leave the lock held, the third releases it, and the next try succeeds
  // without another wait.
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(checks, 3);

  // This works only because the lock object above is already gone with its block.
  set_other(F_WRLCK);
  file_.set_lock_wait(LockWaitWatch{.wait = [](int) {}, .check = [] { throw ProgramExit{1}; }});
  EXPECT_EQ(testing::ExitCodeOf([&] { TypedFile::ExclusiveLock lock(file_); }), 1);
  close(other);
}

}  // namespace
}  // namespace natal

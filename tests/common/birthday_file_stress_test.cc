// Many nodes on one data file at once, as real processes: appends from
// every node while the editor removes records, and every node enrolling the
// same new caller at the same moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/birthday_file.h"
#include "platform/program_exit.h"
#include "tests/common/birthday_test_util.h"
#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::MakeRecord;
using testing::ScopedTempDir;

constexpr int kNodes = 16;
constexpr int kAppendsPerNode = 500;

// A child that reports through its exit code and never returns into the test.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 99;
  try {
    code = body();
  } catch (const RunTimeError& error) {
    code = 50 + error.number() % 50;
  } catch (...) {
  }
  _exit(code);
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Nap(long microseconds) {
  const timespec pause{0, microseconds * 1000};
  nanosleep(&pause, nullptr);
}

std::string AppendedName(int node, int i) {
  return "w" + std::to_string(node) + "-" + std::to_string(i);
}

int AppendMany(int node) {
  BirthdayFile file;
  if (file.OpenOrCreate() != OpenResult::kOpened) return 1;
  for (int i = 0; i < kAppendsPerNode; ++i) {
    if (!file.AppendUnlessNamed(MakeRecord(AppendedName(node, i)))) return 2;
  }
  return 0;
}

// The editor's delete, again and again; writes the removed names to a file.
int RemoveMany() {
  BirthdayFile file;
  if (!file.OpenExisting()) return 1;
  std::mt19937 random(1993);
  std::vector<std::string> removed;
  for (int attempt = 0; attempt < 20000 && removed.size() < 1500; ++attempt) {
    const std::int64_t count = file.RecordCount();
    if (count == 0) {
      Nap(100);
      continue;
    }
    // Only this process removes, so the slot read stays the slot removed.
    const std::int64_t index = static_cast<std::int64_t>(random() % count);
    BirthdayRecord record, moved;
    file.SeekTo(index);
    file.ReadNext(record);
    if (!file.RemoveAtIfUnchanged(index, record, moved)) return 3;
    removed.push_back(record.name());
    Nap(20);
  }
  std::ofstream out("removed.txt");
  for (const std::string& name : removed) out << name << '\n';
  return out ? 0 : 2;
}

// A reader without a lock sees only whole records of the writers, never a
// piece of one.
int ScanMany() {
  BirthdayFile file;
  if (!file.OpenExisting()) return 1;
  for (int pass = 0; pass < 40; ++pass) {
    file.Rewind();
    BirthdayRecord record;
    while (!file.AtEnd()) {
      try {
        file.ReadNext(record);
      } catch (const RunTimeError& error) {
        // The editor cut the file between the count and the read.
        if (error.number() != dos_error::kReadPastEnd) throw;
        break;
      }
      // The slot the editor is cutting off may read as zeros for a moment
      // (the kernel clears it before the next append fills it again); a
      // reader takes no lock, so that is the one other thing it can see.
      if (record.name_field[0] == 0 && record.day == 0 && record.month == 0) continue;
      const std::string name = record.name();
      if (name.size() < 4 || name[0] != 'w' || record.day != 1 || record.year != 70) return 3;
    }
    Nap(500);
  }
  return 0;
}

TEST(BirthdayFileStressTest, AppendsFromManyNodesWhileTheEditorRemoves) {
  ScopedTempDir dir;
  {
    BirthdayFile file;
    ASSERT_EQ(file.OpenOrCreate(), OpenResult::kCreated);
  }
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node)
    children.push_back(Spawn([node] { return AppendMany(node); }));
  const pid_t remover = Spawn(RemoveMany);
  const pid_t scanner = Spawn(ScanMany);
  for (pid_t child : children) EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(Wait(remover), 0);
  EXPECT_EQ(Wait(scanner), 0);

  std::set<std::string> expected;
  for (int node = 0; node < kNodes; ++node) {
    for (int i = 0; i < kAppendsPerNode; ++i) expected.insert(AppendedName(node, i));
  }
  std::ifstream removed_list(dir.path() + "/removed.txt");
  std::size_t removed = 0;
  for (std::string name; std::getline(removed_list, name); ++removed) {
    EXPECT_EQ(expected.erase(name), 1u) << name << " removed twice or never added";
  }
  EXPECT_GT(removed, 0u);

  const std::string bytes = dir.ReadFile("Natal-K.Dat");
  EXPECT_EQ(bytes.size() % kBirthdayRecordSize, 0u);
  BirthdayFile file;
  ASSERT_TRUE(file.OpenExisting());
  std::map<std::string, int> seen;
  for (const std::string& name : testing::ReadAllNames(file)) ++seen[name];
  EXPECT_EQ(seen.size(), expected.size());
  for (const std::string& name : expected) EXPECT_EQ(seen[name], 1) << name;
}

// Every node finds no record for the caller and enrols the caller at the
// same moment, into a file that none of them has created yet.
TEST(BirthdayFileStressTest, ManyNodesEnrolTheSameCallerOnce) {
  enum Outcome { kAppended = 0, kFound = 1, kAddedMeanwhile = 2, kCreatedFlag = 4 };
  ScopedTempDir dir;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "Shared" + std::to_string(round) + ".Dat";
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);
    std::vector<pid_t> children;
    for (int node = 0; node < kNodes; ++node) {
      children.push_back(Spawn([&] {
        close(barrier[1]);
        char byte;
        while (read(barrier[0], &byte, 1) > 0) {
        }
        BirthdayFile file;
        const OpenResult opened = file.OpenOrCreate(name);
        if (opened == OpenResult::kFailed) return 30;
        const int created = opened == OpenResult::kCreated ? kCreatedFlag : 0;
        file.Rewind();
        if (file.FindByName("Abc Def")) return kFound | created;
        const bool appended = file.AppendUnlessNamed(MakeRecord("Abc Def", 21, 12, 65));
        return (appended ? kAppended : kAddedMeanwhile) | created;
      }));
    }
    close(barrier[0]);
    close(barrier[1]);  // all start now
    int appended = 0, created = 0;
    for (pid_t child : children) {
      const int code = Wait(child);
      ASSERT_GE(code, 0);
      ASSERT_LT(code, 8) << "a node failed with code " << code;
      appended += (code & 3) == kAppended;
      created += (code & kCreatedFlag) != 0;
    }
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(dir.ReadFile(name), testing::RecordBytes("Abc Def", 21, 12, 65));
  }
}

}  // namespace
}  // namespace natal

// The door as a user who may not write everything on its board: a sysop's
// file in a directory that belongs to root, a host file the door's user was
// never given. The run says which file, which user and what to do; a /C
// Save rewrites a file it may write where the directory takes no new one.
//
// Run as root, the door runs as user nobody on a board owned by root, with
// the files it must write handed to nobody; run as another user, the
// directories and files it must not write are made read-only instead.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool AsRoot() { return geteuid() == 0; }

// The name of the user the door runs as.
std::string DoorUser() {
  if (AsRoot()) return "nobody";
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "uid " + std::to_string(geteuid());
}

// The door's user may write this file.
void GiveToDoorUser(const std::string& path) {
  if (!AsRoot()) return;
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0) << path;
}

// The door's user may read this file or directory but not write it: root's
// own, or read-only for its owner.
void CloseToDoorUser(const std::string& path) {
  if (AsRoot()) return;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// The board the door runs on: the caller local and on file, no flag (so
// USERS.BBS is only read), the door's own files the door user's.
void ServableBoard(DoorBoard& board, const std::string& quick_bbs = "",
                   const std::string& flag = "") {
  board.WriteConfig(quick_bbs, flag);
  board.WriteHostFiles("Sysop", 0, {"Sysop"});
  board.WriteDropFile(DropFile{.port = "COM0"});
  board.WriteBirthdayFileWith("Ann Lee");
  GiveToDoorUser(board.door_dir() + "Natal-K.Dat");
  GiveToDoorUser(board.qbbs_dir() + "SYSTEM.LOG");
}

// A local run as the door's user (nobody under root, who writes whatever
// the mode), `keys` on its standard input, its screen copy thrown away.
DoorOptions AsDoorUser(std::vector<std::string> args, std::string keys) {
  DoorOptions options;
  options.args = std::move(args);
  options.com = 0;
  options.as_nobody = true;
  options.piped_stdio = true;
  options.standard_input = std::move(keys);
  options.standard_output_to_null = true;
  return options;
}

std::string Without(std::string path, char last) {
  if (!path.empty() && path.back() == last) path.pop_back();
  return path;
}

struct DeniedCase {
  const char* what;
  std::function<void(DoorBoard&)> prepare;
  std::vector<std::string> args;
  std::string keys;
  // The report line's file, and the sysop's line beside it.
  std::function<std::string(const DoorBoard&)> reported;
  std::function<std::string(const DoorBoard&)> cause;
};

// "PATH cannot be written by user U: chown U PATH, or ..."
std::string CannotBeWritten(const std::string& path) {
  const std::string user = DoorUser();
  return path + " cannot be written by user " + user + ": chown " + user + " " + path +
         ", or give that user write access to it";
}

// "PATH does not exist, and user U cannot create it in DIR: ..."
std::string CannotBeCreated(const std::string& dir, const std::string& name) {
  const std::string user = DoorUser();
  const std::string path = dir + "/" + name;
  return path + " does not exist, and user " + user + " cannot create it in " + dir +
         ": make it for that user (touch " + path + "; chown " + user + " " + path +
         "), or chown " + user + " " + dir;
}

const DeniedCase kDeniedCases[] = {
    {"system_log",
     [](DoorBoard& b) {
       ServableBoard(b);
       b.WriteQbbsFile("SYSTEM.LOG", "");
       if (AsRoot()) chown((b.qbbs_dir() + "SYSTEM.LOG").c_str(), 0, 0);
       CloseToDoorUser(b.qbbs_dir() + "SYSTEM.LOG");
     },
     {},
     "",
     [](const DoorBoard& b) { return b.qbbs_dir() + "SYSTEM.LOG"; },
     [](const DoorBoard& b) { return CannotBeWritten(b.qbbs_dir() + "SYSTEM.LOG"); }},
    {"users_bbs",
     [](DoorBoard& b) {
       ServableBoard(b, "", "A1");
       CloseToDoorUser(b.qbbs_dir() + "USERS.BBS");
     },
     {},
     "",
     [](const DoorBoard& b) { return b.qbbs_dir() + "USERS.BBS"; },
     [](const DoorBoard& b) { return CannotBeWritten(b.qbbs_dir() + "USERS.BBS"); }},
    {"door_log_that_cannot_be_created",
     [](DoorBoard& b) {
       ServableBoard(b, "\r");  // no QuickBBS directory: the log is Natal-K.Log
       b.WriteDoorFile("drop.def", DropFileText(DropFile{.port = "COM0"}));
       CloseToDoorUser(b.door_dir());
     },
     {"-D", "drop.def"},
     "",
     [](const DoorBoard&) -> std::string { return "Natal-K.Log"; },
     [](const DoorBoard& b) { return CannotBeCreated(Without(b.door_dir(), '/'), "Natal-K.Log"); }},
    {"door_log_that_cannot_be_written",
     [](DoorBoard& b) {
       ServableBoard(b, "\r");
       b.WriteDoorFile("drop.def", DropFileText(DropFile{.port = "COM0"}));
       b.WriteDoorFile("Natal-K.Log", "");
       CloseToDoorUser(b.door_dir() + "Natal-K.Log");
     },
     {"-D", "drop.def"},
     "",
     [](const DoorBoard&) -> std::string { return "Natal-K.Log"; },
     [](const DoorBoard& b) { return CannotBeWritten(b.door_dir() + "Natal-K.Log"); }},
    {"configuration_that_cannot_be_written",
     [](DoorBoard& b) {
       ServableBoard(b);
       CloseToDoorUser(b.door_dir() + "Natal-K.Cfg");
       CloseToDoorUser(b.door_dir());
     },
     {"/C"},
     "2A1\rS",
     [](const DoorBoard&) -> std::string { return "Natal-K.Cfg"; },
     [](const DoorBoard& b) { return CannotBeWritten(b.door_dir() + "Natal-K.Cfg"); }},
    {"configuration_that_cannot_be_created",
     [](DoorBoard& b) {
       ServableBoard(b);
       fs::remove(b.door_dir() + "Natal-K.Cfg");
       CloseToDoorUser(b.door_dir());
     },
     {"/C"},
     "2A1\rS",
     [](const DoorBoard&) -> std::string { return "Natal-K.Cfg"; },
     [](const DoorBoard& b) { return CannotBeCreated(Without(b.door_dir(), '/'), "Natal-K.Cfg"); }},
};

class AccessDenied : public ::testing::TestWithParam<DeniedCase> {};

// "Runtime error 005: access denied" names the file with its directory, the
// user the door runs as and the fix, on standard error.
TEST_P(AccessDenied, NamesTheFileTheUserAndTheFix) {
  const DeniedCase& c = GetParam();
  DoorBoard board;
  c.prepare(board);
  DoorProcess door(board, AsDoorUser(c.args, c.keys));
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
  EXPECT_EQ(door.WaitForExit(30s), 5);
  fs::permissions(board.door_dir(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(door.LocalOutput(), "Runtime error 005: access denied: " + c.reported(board) + ": " +
                                    c.cause(board) + "\n");
}

INSTANTIATE_TEST_SUITE_P(DoorFiles, AccessDenied, ::testing::ValuesIn(kDeniedCases),
                         [](const ::testing::TestParamInfo<DeniedCase>& param_info) {
                           return param_info.param.what;
                         });

// A /C Save where Natal-K.Cfg is the door user's but its directory is not:
// no new file can be made beside it, so the file is rewritten where it is
// (the same inode), synced, and the change logged.
TEST(ConfigSaveInPlace, AWritableFileInADirectoryThatTakesNoNewFileIsRewritten) {
  DoorBoard board;
  ServableBoard(board, "../qbbs/");
  board.WriteDoorFile("Natal-K.Cfg", std::string(200, 'x'));  // longer than the new file
  const std::string config = board.door_dir() + "Natal-K.Cfg";
  GiveToDoorUser(config);
  CloseToDoorUser(board.door_dir());
  struct stat before {};
  ASSERT_EQ(stat(config.c_str(), &before), 0);

  DoorProcess door(board, AsDoorUser({"/C"}, "1../qbbs/\r2B2\r3In Place BBS\rS"));
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
  EXPECT_EQ(door.WaitForExit(30s), 0) << door.LocalOutput();
  fs::permissions(board.door_dir(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(door.LocalOutput(), "");
  EXPECT_EQ(board.ReadDoorFile("Natal-K.Cfg"), "../qbbs/\r\nB2\r\nIn Place BBS\r\n\r\n");
  struct stat after {};
  ASSERT_EQ(stat(config.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_NE(board.ReadQbbsFile("SYSTEM.LOG").find("\"NATAL-K.CFG\" fixed at"), std::string::npos);
  for (const fs::directory_entry& entry : fs::directory_iterator(board.door_dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
  }
}

// Where the directory takes a new file, Save still writes one beside the old
// file and renames it over, so a failed write leaves the old one whole.
TEST(ConfigSaveInPlace, ADirectoryThatTakesANewFileGetsTheRename) {
  DoorBoard board;
  ServableBoard(board, "../qbbs/");
  const std::string config = board.door_dir() + "Natal-K.Cfg";
  GiveToDoorUser(config);
  GiveToDoorUser(board.door_dir());
  struct stat before {};
  ASSERT_EQ(stat(config.c_str(), &before), 0);
  DoorProcess door(board, AsDoorUser({"/C"}, "1../qbbs/\rS"));
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
  EXPECT_EQ(door.WaitForExit(30s), 0) << door.LocalOutput();
  EXPECT_EQ(board.ReadDoorFile("Natal-K.Cfg"), "../qbbs/\r\n\r\n\r\n\r\n");
  struct stat after {};
  ASSERT_EQ(stat(config.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace natal::testing

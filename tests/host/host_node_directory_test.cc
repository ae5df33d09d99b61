// A node's folder is the host's own: whatever stands at nodes/<n> (a link to
// the board's QuickBBS folder, to /tmp, to a file, one that leads nowhere)
// is never followed. The call goes on in a real directory, and the files
// behind the link are left byte for byte as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/soak_callers.h"
#include "tests/support/fakes.h"
#include "tests/support/host_process.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a path is now, without following a link: its kind, inode and bytes.
std::string Snapshot(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "absent";
  std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                     std::to_string(st.st_size);
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    text +=
        " " + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } else if (S_ISLNK(st.st_mode)) {
    text += " -> " + fs::read_symlink(path).string();
  }
  return text;
}

// Every file a node may hold, as named in a folder a link might lead to.
std::map<std::string, std::string> Snapshots(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const char* name : {"DORINFO1.DEF", "SYSINFO.BBS", "EXITINFO.BBS", "USERS.BBS", "SYSTEM.LOG",
                           "DOOR32.SYS", "door.out"}) {
    seen[name] = Snapshot(dir + "/" + name);
  }
  return seen;
}

TEST(HostNodeDirectory, LinkInPlaceOfTheNodeIsNeverFollowed) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  const std::string node = board + "/nodes/1";
  // Says whether its drive Q: is a real directory, and what it holds.
  const std::string door = dir.path() + "/door.sh";
  std::ofstream(door)
      << "#!/bin/sh\n"
         "test -d \"$NATAL_DRIVE_Q\" && test ! -L \"$NATAL_DRIVE_Q\" &&\n"
         "  printf 'real folder:%s\\r\\n' \"$(ls \"$NATAL_DRIVE_Q\" | tr '\\n' ' ')\" >&3\n";
  fs::permissions(door, fs::perms::owner_all);
  std::ofstream(dir.path() + "/a file") << "not a node";

  struct Target {
    const char* what;
    std::string link;     // what nodes/1 points to
    std::string watched;  // the folder whose node-file names must stay as they were
  };
  const Target targets[] = {
      {"the board's QuickBBS folder", "../qbbs", board + "/qbbs"},
      {"/tmp", "/tmp", "/tmp"},
      {"a file", dir.path() + "/a file", dir.path()},
      {"nowhere", "../gone", board},
  };
  struct Drop {
    const char* name;
    std::string files;  // the node's files, as the door lists them
  } drops[] = {
      {"quickbbs", "DORINFO1.DEF EXITINFO.BBS SYSINFO.BBS SYSTEM.LOG USERS.BBS door.out "},
      {"door32", "DOOR32.SYS door.out "},
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.name);
    WriteHostBoard(board);
    for (const Target& target : targets) {
      SCOPED_TRACE(target.what);
      fs::create_directories(board + "/nodes");
      fs::remove_all(node);  // a link goes, never what it leads to
      fs::create_symlink(target.link, node);
      // A host of its own for each call: one host's next caller could get
      // node 2 while node 1 still says goodbye to the last one.
      // Made 0755 whatever the umask: under 0 a plain mkdir would give 0777.
      const mode_t old_umask = umask(0);
      HostProcess host(board, {"--door", door, "--drop", drop.name});
      umask(old_umask);
      ASSERT_NE(host.port(), 0);
      const std::string users = Snapshot(board + "/qbbs/USERS.BBS");
      const std::string log = Snapshot(board + "/qbbs/SYSTEM.LOG");
      const auto watched = Snapshots(target.watched);
      const auto file = Snapshot(dir.path() + "/a file");

      // The sysop is on the board already, so USERS.BBS gains nothing.
      std::vector<ScriptedCaller> callers;
      callers.emplace_back("Sysop", std::vector<CallStep>{{"first name? ", "Sysop\r"},
                                                          {"last name? ", "Demo\r"},
                                                          {"calling from? ", "Here\r"},
                                                          {"colours (Y/n)? ", "n"},
                                                          {"(u/C/a)? ", "\r"},
                                                          {"real folder:" + drop.files, ""},
                                                          {"Back at the host", ""}});
      EXPECT_TRUE(RunCallers(host.port(), callers, 10s)) << callers[0].seen;
      EXPECT_TRUE(host.WaitForLog(node + ": a symbolic link, replaced by a directory", 2s));
      struct stat st {};
      ASSERT_EQ(lstat(node.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      EXPECT_EQ(Snapshot(board + "/qbbs/USERS.BBS"), users);
      EXPECT_EQ(Snapshot(board + "/qbbs/SYSTEM.LOG"), log);
      EXPECT_EQ(Snapshots(target.watched), watched);
      EXPECT_EQ(Snapshot(dir.path() + "/a file"), file);
      EXPECT_FALSE(fs::exists(board + "/gone"));
      EXPECT_EQ(host.Stop(), 0);
    }
  }
}

}  // namespace
}  // namespace natal::testing

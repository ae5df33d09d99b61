// The built programs started by a host in a directory of its own: the door
// directory named with --dir, the drop file relative to the host, every
// mode before or after the options, and a --dir that cannot be entered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/qbbs_records.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DoorDirectory : public ::testing::Test {
 protected:
  DoorDirectory() {
    fs::create_directories(host_dir());
    board_.WriteConfig();
    board_.WriteBirthdayFileWith("Ann Lee");
  }
  // The host's own directory, beside the door and QuickBBS directories.
  std::string host_dir() const { return board_.root() + "/host"; }
  // A drop file the host writes in its own node folder; the path relative
  // to the host's directory.
  std::string WriteHostFile(const std::string& name, const std::string& text) {
    fs::create_directories(host_dir() + "/node1");
    std::ofstream(host_dir() + "/node1/" + name, std::ios::binary) << text;
    return "node1/" + name;
  }
  // The door started by the host in its own directory.
  DoorOptions FromHost(std::vector<std::string> args) {
    DoorOptions options;
    options.args = std::move(args);
    options.working_directory = host_dir();
    return options;
  }
  std::string DoorDir() const { return board_.root() + "/door"; }
  DoorBoard board_;
};

TEST_F(DoorDirectory, RelativeDropFileIsTheHostsInEitherOrder) {
  const std::string door32 = WriteHostFile("DOOR32.SYS", Door32Text(Door32Sys{.comm_type = 1}));
  const std::string dorinfo = WriteHostFile("DORINFO1.DEF", DropFileText(DropFile{
                                                                .first_name = "ANN",
                                                                .last_name = "LEE",
                                                            }));
  struct Case {
    std::vector<std::string> args;
    bool door32;
  };
  const Case cases[] = {
      {{"--dir", DoorDir(), "-D", door32}, true},
      {{"-D", door32, "--dir", DoorDir()}, true},
      // Options of ours after another's and its value, or after the mode.
      {{"--dir", DoorDir(), "--node", "1", "-D", door32}, true},
      {{"-x", "-D", door32, "--dir", DoorDir()}, true},
      // The door directory relative to the host's too.
      {{"--dir", "../door", "--dropfile", dorinfo}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    DoorOptions options = FromHost(c.args);
    if (c.door32) {
      options.line_mode = "";  // the DOOR32.SYS names the descriptor
      options.line_fd = 3;
    }
    const std::string log_before = board_.ReadDoorFile("Natal-K.Log");
    DoorProcess door(board_, options);
    EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
    EXPECT_NE(door.CallerReceived().find(kGoodbye), std::string::npos) << door.CallerReceived();
    // Natal-K.Dat and Natal-K.Cfg were the door directory's: the caller was
    // on file there, and the log went to its QuickBBS directory.
    EXPECT_EQ(door.CallerReceived().find("birth date"), std::string::npos);
    EXPECT_FALSE(fs::exists(host_dir() + "/Natal-K.Dat"));
    EXPECT_EQ(board_.ReadDoorFile("Natal-K.Log").size(), log_before.size() + 15 + 34);
  }
}

TEST_F(DoorDirectory, DorinfoNamedWithDIsAHostsRunWithoutQuickBbsFiles) {
  // A host that writes DORINFO1.DEF alone: no EXITINFO.BBS, SYSINFO.BBS,
  // USERS.BBS or SYSTEM.LOG anywhere.
  const std::string drop = WriteHostFile("DORINFO1.DEF", DropFileText(DropFile{}));
  for (const std::string& line_one : {std::string(""), board_.qbbs_dir(), std::string("Q:\\")}) {
    SCOPED_TRACE("line 1: " + line_one);
    board_.WriteConfig(line_one.empty() ? "\r" : line_one);
    fs::remove(board_.door_dir() + "Natal-K.Log");
    DoorProcess door(board_, FromHost({"--dir", DoorDir(), "-D", drop}));
    EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
    EXPECT_NE(door.CallerReceived().find(kGoodbye), std::string::npos);
    EXPECT_EQ(CountOf(board_.ReadDoorFile("Natal-K.Log"), kAnnLeeLogin), 1);
    EXPECT_TRUE(fs::is_empty(board_.qbbs_dir()));
  }
}

TEST_F(DoorDirectory, EveryModeBeforeOrAfterTheOptions) {
  auto run = [this](std::vector<std::string> args, const std::string& keys) {
    DoorOptions options = FromHost(std::move(args));
    options.com = 0;
    options.piped_stdio = true;
    options.standard_input = keys;
    return options;
  };
  for (const bool options_first : {true, false}) {
    SCOPED_TRACE(options_first ? "options first" : "options after the mode");
    auto line = [&](const std::string& mode) {
      return options_first ? std::vector<std::string>{"--dir", DoorDir(), mode}
                           : std::vector<std::string>{mode, "--dir", DoorDir()};
    };
    {
      board_.WriteConfig("", "B2");
      board_.WriteHostFiles("Sysop", 0, {"Sysop"});
      DoorProcess door(board_, run(line("ON"), ""));
      EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
      // B2 is flag number 10: byte 121, bit 1.
      EXPECT_EQ(static_cast<unsigned char>(board_.ReadQbbsFile("USERS.BBS").at(121)), 0x02);
      EXPECT_NE(board_.ReadQbbsFile("SYSTEM.LOG").find("Reset flag to Sysop"), std::string::npos);
    }
    {
      fs::remove(board_.door_dir() + "Natal-K.Cfg");
      // A relative line 1 is taken from the door directory, as every name.
      DoorProcess door(board_, run(line("/C"), "1../qbbs/\r2B2\r3Hosted BBS\rS"));
      EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
      EXPECT_EQ(board_.ReadDoorFile("Natal-K.Cfg"), "../qbbs/\r\nB2\r\nHosted BBS\r\n\r\n");
      EXPECT_FALSE(fs::exists(host_dir() + "/Natal-K.Cfg"));
      EXPECT_FALSE(fs::exists(host_dir() + "/Natal-K.Log"));
    }
  }
  {
    DoorProcess door(board_, run({"--dir", DoorDir(), "--help"}, ""));
    EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
    EXPECT_NE(door.LocalOutput().find("--dir DIR"), std::string::npos) << door.LocalOutput();
  }
}

TEST_F(DoorDirectory, ADirectoryThatCannotBeEnteredIsOneLineNamingIt) {
  board_.WriteDoorFile("plain-file", "");
  const std::string drop = WriteHostFile("DOOR32.SYS", Door32Text(Door32Sys{.comm_type = 0}));
  struct Case {
    std::string dir;
    std::string reason;
  };
  const Case cases[] = {
      {board_.root() + "/nowhere", "No such file or directory"},
      {board_.door_dir() + "plain-file", "Not a directory"},
  };
  for (const Case& c : cases) {
    for (const std::string& program : {NatalKPath(), NatalEPath()}) {
      SCOPED_TRACE(program + " --dir " + c.dir);
      DoorOptions options = FromHost({"--dir", c.dir, "-D", drop});
      if (program == NatalEPath()) options.args = {"--dir", c.dir};
      options.program = program;
      options.com = 0;
      options.piped_stdio = true;
      options.standard_output_to_null = true;  // standard error alone
      DoorProcess door(board_, options);
      // The door's unusable directory is 6; Natal-E has no Natal-K.Dat, 1.
      EXPECT_EQ(door.WaitForExit(kRunLimit), program == NatalKPath() ? 6 : 1);
      EXPECT_EQ(door.LocalOutput(),
                "Cannot change to the door directory " + c.dir + ": " + c.reason + "\n");
    }
  }
}

TEST_F(DoorDirectory, EditorWorksOnTheNamedDirectorysFile) {
  // --dir anywhere on the line, as the door takes it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--dir", DoorDir()},
                                               std::vector<std::string>{"x", "--dir", DoorDir()}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    DoorOptions options = FromHost(args);
    options.program = NatalEPath();
    options.com = 0;
    options.piped_stdio = true;
    options.standard_input = "Q";
    DoorProcess door(board_, options);
    EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
    EXPECT_NE(door.LocalOutput().find("Ann Lee"), std::string::npos) << door.LocalOutput();
  }
}

}  // namespace
}  // namespace natal::testing

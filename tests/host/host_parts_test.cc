// The parts of natal-host that need no network: the login line editor, the
// telnet filter and the board's files.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fakes.h"
#include "tests/support/host_process.h"
#include "tests/support/qbbs_records.h"
#include "tools/natal_host/board.h"
#include "tools/natal_host/host.h"
#include "tools/natal_host/login.h"
#include "tools/natal_host/telnet_link.h"

namespace natal::host {
namespace {

using natal::testing::ScopedTempDir;
using namespace std::string_literals;

TEST(HostLogin, AsksThreeQuestionsWithEchoAndBackspace) {
  LoginDialogue login;
  EXPECT_EQ(login.Start(), "What is your first name? ");
  // An empty first name is asked again; Backspace erases on the screen.
  EXPECT_EQ(login.Feed("\r"), "\r\nWhat is your first name? ");
  EXPECT_EQ(login.Feed("Jox\bhn\r"), "Jox\b \bhn\r\nWhat is your last name? ");
  EXPECT_EQ(login.Feed("\x7f\r"), "\r\nWhere are you calling from? ");
  EXPECT_FALSE(login.done());
  // Keys typed in the same burst after the last answer are the door's.
  EXPECT_EQ(login.Feed("  Home \x01town \rYN"), "  Home town \r\n");
  ASSERT_TRUE(login.done());
  EXPECT_EQ(login.answers().first_name, "John");
  EXPECT_EQ(login.answers().last_name, "");
  EXPECT_EQ(login.answers().location, "Home town");
  EXPECT_EQ(login.TakeLeftover(), "YN");
}

TEST(HostLogin, NameFitsTheDoorsThirtyFiveCharacters) {
  LoginDialogue login;
  login.Start();
  login.Feed(std::string(30, 'a') + "\r");  // kept to 20
  login.Feed(std::string(30, 'b') + "\r");  // kept to 35 - 21
  login.Feed("x\r");
  EXPECT_EQ(login.answers().first_name, std::string(20, 'a'));
  EXPECT_EQ(login.answers().last_name, std::string(14, 'b'));
}

TEST(HostLogin, EightBitLettersOnlyForACp437Terminal) {
  for (bool eight_bit : {true, false}) {
    LoginDialogue login(eight_bit);
    login.Start();
    login.Feed("J\x81rgen\r");
    EXPECT_EQ(login.answers().first_name, eight_bit ? "J\x81rgen" : "Jrgen");
  }
}

TEST(HostTelnet, CrNulAndCrLfBecomeCrAcrossReads) {
  struct Case {
    std::string first, second, typed;
  } cases[] = {
      {"a\r", std::string("\0b", 2), "a\rb"},
      {"a\r", "\nb", "a\rb"},
      {"a\r\n\r", "\r\n", "a\r\r\r"},
      {"\n\n", "x", "\n\nx"},  // a lone LF stays
  };
  for (const Case& c : cases) {
    CrFilter filter;
    std::string typed = filter.Filter(c.first);
    typed += filter.Filter(c.second);
    EXPECT_EQ(typed, c.typed);
  }
}

TEST(HostTelnet, CommandsOutOfInputAndIacDoubledInOutput) {
  TelnetLink link;
  link.Negotiate();
  EXPECT_EQ(link.wire_out(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s);
  link.wire_out().clear();
  // The client agrees to binary and asks for terminal type (refused).
  EXPECT_EQ(link.Receive("\xff\xfd\x00Y\xff\xfb\x18"
                         "1\xff\xff"s),
            "Y1\xff");
  EXPECT_EQ(link.wire_out(), "\xff\xfe\x18");  // DONT TTYPE
  link.wire_out().clear();
  link.Send("\xff\xae");
  EXPECT_EQ(link.wire_out(), "\xff\xff\xae");
}

TEST(HostTelnet, Cp437BecomesUtf8WithSequencesKept) {
  EXPECT_EQ(Cp437ForUtf8Terminal("\x1b[0;1;36m\xae\xf9 ok\r\n"), "\x1b[0;1;36m«∙ ok\r\n");
}

class HostBoardTest : public ::testing::Test {
 protected:
  HostBoardTest() { natal::testing::WriteHostBoard(dir_.path() + "/board"); }
  ScopedTempDir dir_;
  Board board_;
};

TEST_F(HostBoardTest, RefusesAMissingBoardOrAnotherDrive) {
  EXPECT_EQ(OpenBoard(dir_.path() + "/none", board_),
            "board directory " + dir_.path() + "/none does not exist");
  dir_.WriteFile("board/door/Natal-K.Cfg", "C:\\QBBS\\\r\nA1\r\nX\r\n\r\n");
  EXPECT_NE(OpenBoard(dir_.path() + "/board", board_).find("line 1 must be Q:\\"),
            std::string::npos);
}

// A FIFO where a file of the board belongs is refused at once, never
// waited on in open().
TEST_F(HostBoardTest, RefusesAFifoInPlaceOfAFile) {
  for (const std::string file : {"door/Natal-K.Cfg", "qbbs/USERS.BBS", "qbbs/SYSTEM.LOG"}) {
    natal::testing::WriteHostBoard(dir_.path() + "/board");
    const std::string path = dir_.path() + "/board/" + file;
    ASSERT_EQ(unlink(path.c_str()), 0) << path;
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
    EXPECT_EQ(OpenBoard(dir_.path() + "/board", board_), path + ": not a regular file");
    unlink(path.c_str());
  }
}

TEST_F(HostBoardTest, OneUserRecordPerNameWhateverItsCase) {
  ASSERT_EQ(OpenBoard(dir_.path() + "/board", board_), "");
  EXPECT_EQ(KeepUserRecord(board_, "Ann Lee"), "");
  EXPECT_EQ(KeepUserRecord(board_, "ANN LEE"), "");
  EXPECT_EQ(KeepUserRecord(board_, "Sysop Demo"), "");
  EXPECT_EQ(dir_.ReadFile("board/qbbs/USERS.BBS"), natal::testing::UserRecord("Sysop Demo") +
                                                       natal::testing::CountedField("Ann Lee", 35) +
                                                       std::string(122, '\0'));
}

TEST_F(HostBoardTest, NodeFolderIsTheDoorsDriveQ) {
  ASSERT_EQ(OpenBoard(dir_.path() + "/board", board_), "");
  const NodeCall call{.node = 7,
                      .caller = {.first_name = "ann", .last_name = "de la Rue", .location = "Kent"},
                      .minutes = 42,
                      .security_level = 10};
  ASSERT_EQ(PrepareNode(board_, call), "");
  EXPECT_EQ(dir_.ReadFile("board/nodes/7/DORINFO1.DEF"),
            "TEST BBS\r\nSYSOP\r\n\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nANN\r\nDE LA RUE\r\n"
            "KENT\r\n1\r\n10\r\n42\r\n");
  const std::string sysinfo = dir_.ReadFile("board/nodes/7/SYSINFO.BBS");
  ASSERT_EQ(sysinfo.size(), 168u);
  EXPECT_EQ(sysinfo.substr(4, 36), natal::testing::CountedField("Ann De La Rue", 35));
  EXPECT_EQ(dir_.ReadFile("board/nodes/7/EXITINFO.BBS"), std::string(644, '\0'));
  // The board's one USERS.BBS and SYSTEM.LOG, reached from the node.
  for (const char* file : {"USERS.BBS", "SYSTEM.LOG"}) {
    EXPECT_EQ(std::filesystem::read_symlink(dir_.path() + "/board/nodes/7/" + file),
              board_.qbbs_dir() + "/" + file);
  }
  // A second call on the node replaces its files.
  ASSERT_EQ(PrepareNode(board_, call), "");
}

TEST(HostOptions, DefaultsAndErrors) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  } cases[] = {
      {{}, ""},
      {{"--listen", "0.0.0.0:23", "--minutes", "5", "--utf8"}, ""},
      {{"--listen", "2323"}, "--listen wants ADDRESS:PORT, such as 127.0.0.1:2323"},
      {{"--minutes", "0"}, "--minutes wants a whole number from 1 to 32767"},
      {{"--board"}, "--board needs a value"},
      {{"--bogus"}, "unknown argument --bogus"},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("natal-host")};
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    HostOptions options;
    EXPECT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options), c.error);
    if (c.args.empty()) {
      EXPECT_EQ(options.listen_address, "127.0.0.1");
      EXPECT_EQ(options.port, 2323);
      EXPECT_EQ(options.board_dir, "board");
      EXPECT_EQ(options.minutes, 60);
      EXPECT_FALSE(options.utf8);
    }
  }
}

}  // namespace
}  // namespace natal::host

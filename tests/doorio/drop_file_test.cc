// The drop file read into the caller state: DORINFO1.DEF from the QuickBBS
// directory, and the file a host names with -D.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "doorio/exit_codes.h"
#include "tests/doorio/drop_file_fixture.h"
#include "tests/doorio/kit_fixture.h"

namespace natal::testing {
namespace {

// A complete drop file; tests change single lines of it.
std::vector<std::string> StandardLines() {
  return {"The Board", "Sysop", "Name", "COM2", "2400 BAUD,N,8,1", " 0", "JOHN", "SMITH",
          "Ede",       "1",     "100",  "45"};
}

struct DropCase {
  const char* what;
  std::vector<std::string> lines;
  const char* line_end;
  std::string caller_name;
  bool local;
  int port_number;
  bool graphics;
  int security_level;
  int minutes_left;
};

std::vector<std::string> With(std::size_t line_number, std::string text) {
  std::vector<std::string> lines = StandardLines();
  lines[line_number - 1] = std::move(text);
  return lines;
}

// KitTest brings io and opened_port; the parameter comes in through WithParamInterface, since
// TestWithParam would add a second ::testing::Test base.
class DropFileCases : public KitTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFileCases, FillsTheCallerState) {
  const DropCase& c = GetParam();
  ScopedTempDir dir;
  dir.WriteFile("DORINFO1.DEF", DropFile(c.lines, c.line_end));
  // The empty directory argument resolves to the temporary directory, so dir must be alive and the
  // file written before this call.
  ReadDropFile(io, "");
  EXPECT_EQ(io.caller.caller_name, c.caller_name);
  EXPECT_EQ(io.caller.local, c.local);
  EXPECT_EQ(io.caller.port_number, c.port_number);
  EXPECT_EQ(io.caller.graphics, c.graphics);
  EXPECT_EQ(io.caller.security_level, c.security_level);
  EXPECT_EQ(io.caller.minutes_left, c.minutes_left);
  // The port is opened exactly for a remote caller, on the named port.
  EXPECT_EQ(opened_port, c.local ? -1 : c.port_number);
  EXPECT_EQ(io.line.port() != nullptr, !c.local);
}

const char* const kCrLf = "\r\n";

// This reader is lenient where the newer parsers refuse. The port has to be exactly COM1 to COM4
// in capitals, and the other texts tried here mean a local caller; graphics needs exactly "1"; a
// number that can't be read counts as 0. Security 40000 keeps its low 16 bits and becomes -25536
// instead of being held at 32767. A file of six lines still opens COM2, with the remaining fields
// empty or 0.
INSTANTIATE_TEST_SUITE_P(
    DropFile, DropFileCases,
    ::testing::Values(
        DropCase{"standard", StandardLines(), kCrLf, "JOHN SMITH", false, 1, true, 100, 45},
        DropCase{"lf_only_lines", StandardLines(), "\n", "JOHN SMITH", false, 1, true, 100, 45},
        DropCase{"no_last_name", With(8, ""), kCrLf, "JOHN", false, 1, true, 100, 45},
        DropCase{"long_name_cut_to_35",
                 [] {
                   auto lines = StandardLines();
                   // The first name has 22 characters and the joining space makes 23, which leaves
                   // 12 of the 35 for the last name: FEATHERSTONE, without HAUGH. The limit
                   // applies to the joined name, not to each part.
                   lines[6] = "BARTHOLOMEW-MAXIMILIAN";
                   lines[7] = "FEATHERSTONEHAUGH";
                   return lines;
                 }(),
                 kCrLf, "BARTHOLOMEW-MAXIMILIAN FEATHERSTONE", false, 1, true, 100, 45},
        DropCase{"local_com0", With(4, "COM0"), kCrLf, "JOHN SMITH", true, 0, true, 100, 45},
        DropCase{"com1", With(4, "COM1"), kCrLf, "JOHN SMITH", false, 0, true, 100, 45},
        DropCase{"com4", With(4, "COM4"), kCrLf, "JOHN SMITH", false, 3, true, 100, 45},
        DropCase{"lower_case_stays_local", With(4, "com1"), kCrLf, "JOHN SMITH", true, 0, true, 100,
                 45},
        DropCase{"fifth_port_stays_local", With(4, "COM5"), kCrLf, "JOHN SMITH", true, 0, true, 100,
                 45},
        DropCase{"port_with_trailing_space", With(4, "COM1 "), kCrLf, "JOHN SMITH", true, 0, true,
                 100, 45},
        DropCase{"graphics_0", With(10, "0"), kCrLf, "JOHN SMITH", false, 1, false, 100, 45},
        DropCase{"graphics_2", With(10, "2"), kCrLf, "JOHN SMITH", false, 1, false, 100, 45},
        DropCase{"graphics_with_space", With(10, "1 "), kCrLf, "JOHN SMITH", false, 1, false, 100,
                 45},
        DropCase{"minutes_trailing_space", With(12, "60 "), kCrLf, "JOHN SMITH", false, 1, true,
                 100, 0},
        DropCase{"minutes_leading_spaces", With(12, "  60"), kCrLf, "JOHN SMITH", false, 1, true,
                 100, 60},
        DropCase{"minutes_hex", With(12, "$3C"), kCrLf, "JOHN SMITH", false, 1, true, 100, 60},
        DropCase{"minutes_negative", With(12, "-5"), kCrLf, "JOHN SMITH", false, 1, true, 100, -5},
        DropCase{"security_16_bits", With(11, "40000"), kCrLf, "JOHN SMITH", false, 1, true, -25536,
                 45},
        DropCase{"security_not_a_number", With(11, "high"), kCrLf, "JOHN SMITH", false, 1, true, 0,
                 45},
        DropCase{"six_lines_only",
                 {"The Board", "Sysop", "Name", "COM2", "2400 BAUD,N,8,1", " 0"},
                 kCrLf,
                 "",
                 false,
                 1,
                 false,
                 0,
                 0}),
    [](const ::testing::TestParamInfo<DropCase>& param_info) { return param_info.param.what; });

TEST_F(KitTest, DropFileTextFieldsAreCut) {
  ScopedTempDir dir;
  std::vector<std::string> lines = StandardLines();
  lines[4] = std::string(40, 'b');
  lines[8] = std::string(300, 'l');
  dir.WriteFile("dorinfo1.def", DropFile(lines));
  ReadDropFile(io, "");
  EXPECT_EQ(io.caller.baud_text, std::string(35, 'b'));
  EXPECT_EQ(io.caller.location, std::string(255, 'l'));
}

TEST_F(KitTest, DropFileIsFoundInTheGivenDirectory) {
  ScopedTempDir dir;
  dir.WriteFile("qbbs/DorInfo1.Def", DropFile(With(4, "COM0")));
  ReadDropFile(io, dir.path() + "/qbbs");
  EXPECT_EQ(io.caller.caller_name, "JOHN SMITH");
  EXPECT_EQ(io.caller.minutes_left, 45);
}

TEST_F(KitTest, UnusableDirectoryEndsWithCode6) {
  ScopedTempDir dir;
  dir.WriteFile("dorinfo1.def", DropFile(StandardLines()));
  // A usable file lies in the temporary directory, but a bad directory argument must end the
  // program rather than fall back to it. ExitCodeOf runs the call and hands back the code it exits
  // with.
  EXPECT_EQ(ExitCodeOf([&] { ReadDropFile(io, dir.path() + "/nowhere"); }),
            exit_code::kDirectoryUnusable);
  EXPECT_EQ(opened_port, -1);
}

TEST_F(KitTest, MissingDropFileEndsWithCode5AndNoMessage) {
  ScopedTempDir dir;
  dir.WriteFile("other.def", DropFile(StandardLines()));
  // other.def holds good lines, yet the search goes by name alone. Row 1 has to stay blank: unlike
  // ReadNamedDropFile, this reader ends without giving a reason.
  EXPECT_EQ(ExitCodeOf([&] { ReadDropFile(io, ""); }), exit_code::kDropFileMissing);
  EXPECT_EQ(LocalRow(1), "");
  EXPECT_TRUE(io.caller.local);
  EXPECT_EQ(opened_port, -1);
}

// No drop file is read here: these are the values of a fresh io, and a missing drop file leaves
// the caller local as well.
TEST_F(KitTest, StartUpStateIsLocalWhiteOnBlack) {
  const CallerInfo& c = io.caller;
  EXPECT_TRUE(c.local);
  EXPECT_FALSE(c.graphics);
  EXPECT_EQ(c.caller_name, "");
  const LinkState& link = io.link;
  EXPECT_EQ(link.idle_limit, 6);
  EXPECT_EQ(link.current_colour.background, 0);
  EXPECT_EQ(link.current_colour.foreground, 15);
  EXPECT_EQ(link.current_colour.blink, 0);
  EXPECT_EQ(link.last_minute_stamp, 0);
}

// The first name empty but a last name given: the space still joins them.
TEST_F(KitTest, DropFileJoinsAnEmptyFirstName) {
  ScopedTempDir dir;
  dir.WriteFile("DORINFO1.DEF",
                "B\r\nS\r\nN\r\nCOM0\r\n2400\r\n0\r\n\r\nSMITH\r\nEde\r\n1\r\n10\r\n5\r\n");
  ReadDropFile(io, "");
  // The space depends on the last name alone: "" + " " + "SMITH" keeps it in front, while an empty
  // last name gives "JOHN" with no space behind.
  EXPECT_EQ(io.caller.caller_name, " SMITH");
}

class NamedDropFile : public KitTest {
 protected:
  ScopedTempDir dir;
};

TEST_F(NamedDropFile, Door32OpensTheLineItNames) {
  dir.WriteFile("DOOR32.SYS", DropFile(Door32Lines(), "\n"));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/DOOR32.SYS"), DropFileKind::kDoor32);
  EXPECT_EQ(io.caller.caller_name, "Ann Lee");
  EXPECT_EQ(io.caller.minutes_left, 45);
  EXPECT_FALSE(io.caller.local);
  // DOOR32.SYS has no port number, so the caller takes port 0 and the connection string says what
  // to open on it.
  EXPECT_EQ(opened_port, 0);
  EXPECT_EQ(opened_connection, "telnet:7");
}

TEST_F(NamedDropFile, LocalDoor32OpensNoLine) {
  dir.WriteFile("door32.sys", DropFile([] {
                  auto lines = Door32Lines();
                  lines[0] = "0";
                  return lines;
                }()));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/door32.sys"), DropFileKind::kDoor32);
  EXPECT_TRUE(io.caller.local);
  EXPECT_EQ(opened_port, -1);
}

// A set NATAL_COM1 wins over a DOOR32.SYS, its local comm type too.
TEST_F(NamedDropFile, Com1SettingTakesALocalDoor32Caller) {
  std::vector<std::string> lines = Door32Lines();
  lines[0] = "0";
  dir.WriteFile("DOOR32.SYS", DropFile(lines));
  for (const char* setting : {"stdio", "fd:9", "/dev/pts/9"}) {
    setenv("NATAL_COM1", setting, 1);
    // Reset on each pass, or the 0 from an earlier setting would satisfy the check below.
    opened_port = -1;
    ReadNamedDropFile(io, dir.path() + "/DOOR32.SYS");
    EXPECT_FALSE(io.caller.local) << setting;
    EXPECT_EQ(opened_port, 0) << setting;
    EXPECT_EQ(opened_connection, "") << setting;  // the port opens what NATAL_COM1 names
  }
  // The environment belongs to the whole process, so a setting left behind would change the line
  // in tests that run later.
  unsetenv("NATAL_COM1");
}

TEST_F(NamedDropFile, OtherNamesGoByTheirLines) {
  dir.WriteFile("drop", DropFile(Door32Lines()));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/drop"), DropFileKind::kDoor32);
  EXPECT_EQ(opened_connection, "telnet:7");
  dir.WriteFile("note", "not\na drop file\n");
  // The first file got through on its lines; this one fits no kind, and guessing would read
  // nonsense as a caller, so the door ends with code 5.
  EXPECT_EQ(ExitCodeOf([&] { ReadNamedDropFile(io, dir.path() + "/note"); }),
            exit_code::kDropFileMissing);
  // A row of the screen holds 80 columns, so just the first 80 characters of the message can be
  // compared; how far into it that reaches depends on the length of the temporary path.
  EXPECT_EQ(LocalRow(1), ("The drop file " + dir.path() +
                          "/note is neither DOOR32.SYS, DOOR.SYS, CHAIN.TXT, BBSDEV.DRP nor "
                          "DORINFO by its lines: name it DOOR32.SYS, DOOR.SYS, CHAIN.TXT, "
                          "BBSDEV.DRP or DORINFOn.DEF")
                             .substr(0, 80));
}

TEST_F(NamedDropFile, DoorSysOpensThePortItNames) {
  std::vector<std::string> lines = DoorSysLines();
  lines[0] = "COM2:";
  dir.WriteFile("door.sys", DropFile(lines, "\n"));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/door.sys"), DropFileKind::kDoorSys);
  EXPECT_EQ(io.caller.caller_name, "Ann Lee");
  EXPECT_EQ(io.caller.location, "Bergen, Norway");
  EXPECT_EQ(io.caller.minutes_left, 45);
  EXPECT_EQ(opened_port, 1);
  EXPECT_EQ(opened_connection, "");
  EXPECT_EQ(io.line.charset(), CallerCharset::kCp437);
}

// As for DOOR32.SYS, the sysop's setting for the port wins over every
// kind but DORINFO, whose QuickBBS rule stands: COM0 is a local caller.
TEST_F(NamedDropFile, Com1SettingTakesALocalCallerOfEveryNewKind) {
  std::vector<std::string> door_sys = DoorSysLines();
  door_sys[0] = "COM0:";
  std::vector<std::string> chain = ChainTxtLines();
  chain[14] = "0";
  std::vector<std::string> bbsdev = BbsdevLines();
  bbsdev[1] = "LOCAL";
  dir.WriteFile("DOOR.SYS", DropFile(door_sys));
  dir.WriteFile("CHAIN.TXT", DropFile(chain));
  dir.WriteFile("BBSDEV.DRP", DropFile(bbsdev));
  for (const char* name : {"DOOR.SYS", "CHAIN.TXT", "BBSDEV.DRP"}) {
    opened_port = -1;
    // First read without the setting, then with it: the same file has to give a local caller and
    // then a remote one on port 0, so the difference can come from NATAL_COM1 alone.
    ReadNamedDropFile(io, dir.path() + "/" + name);
    EXPECT_TRUE(io.caller.local) << name;
    EXPECT_EQ(opened_port, -1) << name;
    setenv("NATAL_COM1", "telnet:9", 1);
    ReadNamedDropFile(io, dir.path() + "/" + name);
    unsetenv("NATAL_COM1");
    EXPECT_FALSE(io.caller.local) << name;
    EXPECT_EQ(opened_port, 0) << name;
    EXPECT_EQ(opened_connection, "") << name;
  }
}

TEST_F(NamedDropFile, TheFilesCharsetUnlessTheHostNamedOne) {
  std::vector<std::string> lines = DoorSysLines();
  lines[19] = "7E";
  dir.WriteFile("DOOR.SYS", DropFile(lines));
  ReadNamedDropFile(io, dir.path() + "/DOOR.SYS");
  EXPECT_EQ(io.line.charset(), CallerCharset::kAscii);
  EXPECT_FALSE(io.caller.graphics);
  io.line.set_charset(CallerCharset::kUtf8);
  // The file still says 7E, but the flag makes the host's choice win: UTF-8 has to survive the
  // read.
  ReadNamedDropFile(io, dir.path() + "/DOOR.SYS", /*host_named_charset=*/true);
  EXPECT_EQ(io.line.charset(), CallerCharset::kUtf8);
  std::vector<std::string> bbsdev = BbsdevLines();
  bbsdev[11] = "utf-8";
  dir.WriteFile("BBSDEV.DRP", DropFile(bbsdev));
  io.line.set_charset(CallerCharset::kCp437);
  ReadNamedDropFile(io, dir.path() + "/BBSDEV.DRP");
  EXPECT_EQ(io.line.charset(), CallerCharset::kUtf8);
}

// A handle that is our own standard output (a host that runs the door on
// a terminal) is standard I/O, whatever the comm type; a socket stays the
// socket.
TEST_F(NamedDropFile, HandleOfOurOwnStandardIoIsStandardIo) {
  // A socket pair gives a real open descriptor that isn't our standard output, so it must keep its
  // handle: telnet:N for comm type 2, fd:N for 1. Handle 1 becomes stdio under either type.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  struct Case {
    std::string comm_type;
    int handle;
    std::string connection;
  };
  for (const Case& c : {Case{"2", 1, "stdio"}, Case{"1", 1, "stdio"},
                        Case{"2", pair[0], "telnet:" + std::to_string(pair[0])},
                        Case{"1", pair[0], "fd:" + std::to_string(pair[0])}}) {
    std::vector<std::string> lines = Door32Lines();
    lines[0] = c.comm_type;
    lines[1] = std::to_string(c.handle);
    dir.WriteFile("DOOR32.SYS", DropFile(lines));
    ReadNamedDropFile(io, dir.path() + "/DOOR32.SYS");
    EXPECT_EQ(opened_connection, c.connection) << c.comm_type << " " << c.handle;
    // Asks about the same file without touching io, and has to agree with the line that
    // ReadNamedDropFile just opened.
    EXPECT_EQ(NamedDropFileServesStandardIo(dir.path() + "/DOOR32.SYS"), c.connection == "stdio");
  }
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(NamedDropFileServesStandardIo(dir.path() + "/gone"));
}

// A terminal that is not our own standard I/O is a line of its own: read
// as standard I/O, the door would talk to another device than the one
// the host named.
TEST_F(NamedDropFile, AnotherTerminalStaysTheHandle) {
  int master = -1;
  int slave = -1;
  // The slave side is a terminal, so a check that merely asks whether the handle is a terminal
  // would give stdio here; the handle has to be compared with our own standard I/O. Both ends stay
  // open until the read is done.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::vector<std::string> lines = Door32Lines();
  lines[1] = std::to_string(slave);
  dir.WriteFile("DOOR32.SYS", DropFile(lines));
  ReadNamedDropFile(io, dir.path() + "/DOOR32.SYS");
  EXPECT_EQ(opened_connection, "telnet:" + std::to_string(slave));
  close(slave);
  close(master);
}

TEST_F(NamedDropFile, HandleMinusOneIsRefusedUnlessTheSysopNamesTheLine) {
  std::vector<std::string> lines = Door32Lines();
  lines[1] = "-1";
  dir.WriteFile("DOOR32.SYS", DropFile(lines));
  const std::string path = dir.path() + "/DOOR32.SYS";
  // Without a setting, the parser's needs_setting text becomes the message the door ends with, and
  // no port is opened. With NATAL_COM1 set further down, the very same file is accepted.
  EXPECT_EQ(ExitCodeOf([&] { ReadNamedDropFile(io, path); }), exit_code::kDropFileMissing);
  EXPECT_EQ(LocalRow(1), ("The drop file " + path +
                          " line 2 is -1, no handle of the caller's line: set NATAL_COM1=stdio "
                          "for a host that runs the door on a terminal")
                             .substr(0, 80));
  EXPECT_EQ(opened_port, -1);
  setenv("NATAL_COM1", "stdio", 1);
  ReadNamedDropFile(io, path);
  unsetenv("NATAL_COM1");
  EXPECT_EQ(opened_port, 0);
  EXPECT_EQ(opened_connection, "");
}

TEST_F(NamedDropFile, DorinfoNamesAreDorinfoFiles) {
  dir.WriteFile("DORINFO2.DEF", DropFile({"BBS", "SYS", "OP", "COM2", "2400 BAUD,N,8,1", "0", "ANN",
                                          "LEE", "Bergen", "1", "100", "60"},
                                         "\n"));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/DORINFO2.DEF"), DropFileKind::kDorinfo);
  EXPECT_EQ(io.caller.caller_name, "ANN LEE");
  EXPECT_EQ(io.caller.location, "Bergen");
  EXPECT_EQ(opened_port, 1);
  EXPECT_EQ(opened_connection, "");
}

TEST_F(NamedDropFile, UnusableFileEndsWithCode5AndOneLineNamingIt) {
  dir.WriteFile("DOOR32.SYS", "garbage\n");
  // A FIFO nobody writes to must not hold the door in its open.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.DOOR32.SYS").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string line;
  };
  // A missing directory reads as "path not found" and a missing file as "file not found"; a
  // directory or a FIFO given as the file is "access denied". Just the first row is readable, and
  // there the parser's own text follows the path: "garbage" is 1 line of 11.
  for (const Case& c : {
           Case{dir.path() + "/DOOR32.SYS",
                "The drop file " + dir.path() + "/DOOR32.SYS has 1 of its 11 lines"},
           Case{dir.path() + "/gone/DOOR32.SYS",
                "Cannot read the drop file " + dir.path() + "/gone/DOOR32.SYS: path not found"},
           Case{dir.path() + "/DORINFO3.DEF",
                "Cannot read the drop file " + dir.path() + "/DORINFO3.DEF: file not found"},
           Case{dir.path(), "Cannot read the drop file " + dir.path() + ": access denied"},
           Case{dir.path() + "/fifo.DOOR32.SYS",
                "Cannot read the drop file " + dir.path() + "/fifo.DOOR32.SYS: access denied"},
       }) {
    // Each pass has to write its own message, so row 1 is cleared of the last one.
    console->ClrScr();
    EXPECT_EQ(ExitCodeOf([&] { ReadNamedDropFile(io, c.path); }), exit_code::kDropFileMissing)
        << c.path;
    EXPECT_EQ(LocalRow(1), c.line.substr(0, 80));
    EXPECT_EQ(opened_port, -1);
  }
}

}  // namespace
}  // namespace natal::testing

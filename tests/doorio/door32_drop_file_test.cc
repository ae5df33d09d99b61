// DOOR32.SYS and the other drop files a host names with -D.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "doorio/door_io.h"
#include "doorio/drop_file_parser.h"
#include "doorio/exit_codes.h"
#include "tests/doorio/kit_fixture.h"

namespace natal::testing {
namespace {

// Puts the line end after every line, the last one included; an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines, const char* line_end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

// A telnet caller on socket 7, as Mystic or Synchronet write it.
std::vector<std::string> Door32Lines() {
  return {"2", "7", "38400", "Mystic 1.12", "12", "Ann Lee", "annie", "100", "45", "1", "3"};
}

// Builds a fresh copy of the eleven lines with one replaced. Lines count from 1, as in the
// parser's messages, so the number must be from 1 to 11; the index is not checked.
std::vector<std::string> With(std::size_t line_number, std::string text) {
  std::vector<std::string> lines = Door32Lines();
  lines[line_number - 1] = std::move(text);
  return lines;
}

// One file and the caller expected from it. `what` becomes part of the test's name, so it may hold
// only letters, digits and underscores and must be unique within the suite.
struct Door32Case {
  const char* what;
  std::string bytes;
  std::string caller_name;
  std::string connection;  // empty: local
  bool graphics;
  int security_level;
  int minutes_left;
  std::string baud_text;
};

class Door32Cases : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32Cases, GiveTheCallerAndTheLine) {
  const Door32Case& c = GetParam();
  std::string problem;
  const std::optional<Door32Drop> drop = ParseDoor32Sys(c.bytes, problem);
  // ASSERT and not EXPECT, because the lines below dereference the optional; the parser's reason
  // is printed if there is none.
  ASSERT_TRUE(drop.has_value()) << problem;
  EXPECT_EQ(drop->caller.caller_name, c.caller_name);
  EXPECT_EQ(drop->connection, c.connection);
  // An empty connection and a local caller go together: comm type 0 has no line to open.
  EXPECT_EQ(drop->caller.local, c.connection.empty());
  // The line is named by the connection text, telnet:7 or fd:7, so the port number stays 0.
  EXPECT_EQ(drop->caller.port_number, 0);
  EXPECT_EQ(drop->caller.graphics, c.graphics);
  EXPECT_EQ(drop->caller.security_level, c.security_level);
  EXPECT_EQ(drop->caller.minutes_left, c.minutes_left);
  EXPECT_EQ(drop->caller.baud_text, c.baud_text);
  // None of the eleven lines gives a location, so it is left empty.
  EXPECT_EQ(drop->caller.location, "");
}

const std::string kBaud = "38400 BAUD,N,8,1";

// Each row changes one thing in the sample file, apart from the local one. The sample is 61 bytes
// with CR LF, so its first 59 end right after the final 3, without a line end. Minutes of 99999
// are held at 32767 and a name of 40 letters is cut to 35. A speed of 38400 or 0 gets "
// BAUD,N,8,1" added, while text that is no number is kept as it stands.
INSTANTIATE_TEST_SUITE_P(
    Door32, Door32Cases,
    ::testing::Values(
        Door32Case{"telnet", Lines(Door32Lines()), "Ann Lee", "telnet:7", true, 100, 45, kBaud},
        Door32Case{"lf_line_ends", Lines(Door32Lines(), "\n"), "Ann Lee", "telnet:7", true, 100, 45,
                   kBaud},
        Door32Case{"no_end_on_last_line", Lines(Door32Lines()).substr(0, 59), "Ann Lee", "telnet:7",
                   true, 100, 45, kBaud},
        Door32Case{"serial_is_a_descriptor", Lines(With(1, "1")), "Ann Lee", "fd:7", true, 100, 45,
                   kBaud},
        Door32Case{"local_ignores_the_handle", Lines([] {
                     auto lines = With(1, "0");
                     lines[1] = "none";
                     return lines;
                   }()),
                   "Ann Lee", "", true, 100, 45, kBaud},
        Door32Case{"ascii", Lines(With(10, "0")), "Ann Lee", "telnet:7", false, 100, 45, kBaud},
        Door32Case{"avatar_is_ansi_too", Lines(With(10, "2")), "Ann Lee", "telnet:7", true, 100, 45,
                   kBaud},
        Door32Case{"spaces_around_numbers", Lines(With(9, " 45 ")), "Ann Lee", "telnet:7", true,
                   100, 45, kBaud},
        Door32Case{"minutes_beyond_16_bits_held_at_most", Lines(With(9, "99999")), "Ann Lee",
                   "telnet:7", true, 100, 32767, kBaud},
        Door32Case{"no_minutes_left", Lines(With(9, "0")), "Ann Lee", "telnet:7", true, 100, 0,
                   kBaud},
        Door32Case{"name_cut_to_35", Lines(With(6, std::string(40, 'n'))), std::string(35, 'n'),
                   "telnet:7", true, 100, 45, kBaud},
        Door32Case{"name_trimmed", Lines(With(6, "  Ann Lee ")), "Ann Lee", "telnet:7", true, 100,
                   45, kBaud},
        Door32Case{"local_speed_label", Lines(With(3, "0")), "Ann Lee", "telnet:7", true, 100, 45,
                   "0 BAUD,N,8,1"},
        Door32Case{"speed_text_kept", Lines(With(3, "fast")), "Ann Lee", "telnet:7", true, 100, 45,
                   "fast"}),
    [](const ::testing::TestParamInfo<Door32Case>& param_info) { return param_info.param.what; });

// A file that must be refused and the exact reason. The reason has no subject because the reader
// puts the file's path in front of it.
struct GarbledCase {
  const char* what;
  std::string bytes;
  std::string problem;
};

class GarbledDoor32 : public ::testing::TestWithParam<GarbledCase> {};

TEST_P(GarbledDoor32, IsRefusedWithTheReason) {
  std::string problem;
  EXPECT_FALSE(ParseDoor32Sys(GetParam().bytes, problem).has_value());
  EXPECT_EQ(problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Door32, GarbledDoor32,
    ::testing::Values(
        GarbledCase{"empty", "", "has 0 of its 11 lines"},
        GarbledCase{"ten_lines", Lines({"2", "7", "38400", "x", "1", "Ann", "a", "100", "45", "1"}),
                    "has 10 of its 11 lines"},
        GarbledCase{"a_dorinfo_file",
                    Lines({"BBS", "SYS", "OP", "COM1", "2400 BAUD,N,8,1", "0", "ANN", "LEE",
                           "Bergen", "1", "100", "60"}),
                    "line 1 is not a valid number"},
        GarbledCase{"comm_type_3", Lines(With(1, "3")), "line 1 is not a valid number"},
        GarbledCase{"handle_not_a_number", Lines(With(2, "sock")), "line 2 is not a valid number"},
        GarbledCase{"negative_handle", Lines(With(2, "-1")), "line 2 is not a valid number"},
        GarbledCase{"security_not_a_number", Lines(With(8, "high")),
                    "line 8 is not a valid number"},
        GarbledCase{"minutes_empty", Lines(With(9, "")), "line 9 is not a valid number"},
        GarbledCase{"emulation_negative", Lines(With(10, "-1")), "line 10 is not a valid number"},
        GarbledCase{"no_name", Lines(With(6, "  ")), "line 6 holds no name"},
        GarbledCase{"ctrl_z_before_the_end", Lines(Door32Lines()).insert(20, "\x1A"),
                    "has 4 of its 11 lines"}),
    [](const ::testing::TestParamInfo<GarbledCase>& param_info) { return param_info.param.what; });

TEST(Door32SysName, EndsInDoor32SysInAnyCase) {
  for (const char* name : {"DOOR32.SYS", "/srv/bbs/node1/door32.sys", "temp/Door32.Sys"}) {
    EXPECT_TRUE(IsDoor32SysName(name)) << name;
  }
  // The ending must be complete and last: one more suffix or one missing letter is enough to fail.
  // The empty name is shorter than the ending and has to be handled as well.
  for (const char* name : {"DORINFO1.DEF", "DOOR32.SYS.bak", "OOR32.SYS", "door.sys", ""}) {
    EXPECT_FALSE(IsDoor32SysName(name)) << name;
  }
}

TEST(DropFileLines, SplitAsTheTextReaderDoes) {
  // CR LF, LF alone and CR alone each end one line. Four lines are found and five asked for, so
  // the result is filled up with an empty string.
  EXPECT_EQ(SplitDropFileLines("a\r\nb\nc\rd", 5, 255),
            (std::vector<std::string>{"a", "b", "c", "d", ""}));
  // Two CRs are two line ends, with an empty line between them.
  EXPECT_EQ(SplitDropFileLines("a\r\rb", 3, 255), (std::vector<std::string>{"a", "", "b"}));
  // Lines are cut to three characters and the rest of abcdef is dropped, not carried into the next
  // line. Ctrl-Z ends the text. The literal is split because the a of "after" is a hex digit and
  // would otherwise become part of the \x1A escape.
  EXPECT_EQ(SplitDropFileLines("abcdef\r\nz\x1A"
                               "after",
                               3, 3),
            (std::vector<std::string>{"abc", "z", ""}));
  // Reading stops at the number of lines asked for, so c is left out.
  EXPECT_EQ(SplitDropFileLines("a\nb\nc\n", 2, 255), (std::vector<std::string>{"a", "b"}));
}

// Adds a directory to the kit's console and io for the drop files. Each test gets its own fixture
// object, so files written by one are not seen by the next.
class NamedDropFile : public KitTest {
 protected:
  ScopedTempDir dir;
};

TEST_F(NamedDropFile, Door32OpensTheLineItNames) {
  dir.WriteFile("DOOR32.SYS", Lines(Door32Lines(), "\n"));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/DOOR32.SYS"), DropFileKind::kDoor32);
  EXPECT_EQ(io.caller.caller_name, "Ann Lee");
  EXPECT_EQ(io.caller.minutes_left, 45);
  EXPECT_FALSE(io.caller.local);
  // A DOOR32.SYS line is opened with port 0 and the connection text; a DORINFO line is opened by
  // its port number with an empty text.
  EXPECT_EQ(opened_port, 0);
  EXPECT_EQ(opened_connection, "telnet:7");
}

TEST_F(NamedDropFile, LocalDoor32OpensNoLine) {
  dir.WriteFile("door32.sys", Lines(With(1, "0")));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/door32.sys"), DropFileKind::kDoor32);
  EXPECT_TRUE(io.caller.local);
  // -1 is the value that remains when no line has been opened.
  EXPECT_EQ(opened_port, -1);
}

TEST_F(NamedDropFile, OtherNamesAreDorinfoFiles) {
  dir.WriteFile("DORINFO2.DEF", Lines({"BBS", "SYS", "OP", "COM2", "2400 BAUD,N,8,1", "0", "ANN",
                                       "LEE", "Bergen", "1", "100", "60"},
                                      "\n"));
  EXPECT_EQ(ReadNamedDropFile(io, dir.path() + "/DORINFO2.DEF"), DropFileKind::kDorinfo);
  // The first and last name come from two lines and are joined with a space, with their case
  // unchanged.
  EXPECT_EQ(io.caller.caller_name, "ANN LEE");
  EXPECT_EQ(io.caller.location, "Bergen");
  // Ports count from 0, so COM2 is port 1.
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
    // Clears the previous case's message, so that row 1 can only hold the one from this call.
    console->ClrScr();
    EXPECT_EQ(ExitCodeOf([&] { ReadNamedDropFile(io, c.path); }), exit_code::kDropFileMissing)
        << c.path;
    // The temporary directory can make the message longer than the screen is wide, so just the
    // first 80 columns are compared.
    EXPECT_EQ(LocalRow(1), c.line.substr(0, 80));
    // The run has to end before any line is opened.
    EXPECT_EQ(opened_port, -1);
  }
}

}  // namespace
}  // namespace natal::testing

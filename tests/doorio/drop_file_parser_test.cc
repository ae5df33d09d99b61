// The drop files' contents, bytes in and caller out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorio/drop_file_parser.h"
#include "tests/doorio/drop_file_fixture.h"

namespace natal::testing {
namespace {

// Covers three functions that take drop-file text: ParseDoor32Sys, which reads the caller,
// DetectDropFileKind, which picks the format, and ParseWholeNumber16, which turns text into a
// 16-bit number. The body of the GarbledDropFile suite is here too, so rows that other test files
// add for their own parsers are run by this code. DOOR32.SYS rows start from Door32Lines and are
// altered through With, or through a small lambda where several lines change. The functions work
// on strings in memory, with no file or port involved.
std::vector<std::string> With(std::size_t line_number, std::string text,
                              std::vector<std::string> lines = Door32Lines()) {
  lines[line_number - 1] = std::move(text);
  return lines;
}

// No field has a default here, so each row states the whole result. There is no field for local:
// the test derives it from an empty connection.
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
  const std::optional<DropFileCaller> drop = ParseDoor32Sys(c.bytes, problem);
  ASSERT_TRUE(drop.has_value()) << problem;
  EXPECT_EQ(drop->caller.caller_name, c.caller_name);
  EXPECT_EQ(drop->connection, c.connection);
  // Holds for these rows, but not for handle -1, which gives a remote caller with an empty
  // connection; that file has a test of its own below.
  EXPECT_EQ(drop->caller.local, c.connection.empty());
  EXPECT_EQ(drop->caller.port_number, 0);
  EXPECT_EQ(drop->caller.graphics, c.graphics);
  EXPECT_EQ(drop->caller.security_level, c.security_level);
  EXPECT_EQ(drop->caller.minutes_left, c.minutes_left);
  EXPECT_EQ(drop->caller.baud_text, c.baud_text);
  EXPECT_EQ(drop->caller.location, "");
}

const std::string kBaud = "38400 BAUD,N,8,1";

INSTANTIATE_TEST_SUITE_P(
    Door32, Door32Cases,
    ::testing::Values(
        Door32Case{"telnet", DropFile(Door32Lines()), "Ann Lee", "telnet:7", true, 100, 45, kBaud},
        Door32Case{"lf_line_ends", DropFile(Door32Lines(), "\n"), "Ann Lee", "telnet:7", true, 100,
                   45, kBaud},
        Door32Case{"no_end_on_last_line", DropFile(Door32Lines()).substr(0, 59), "Ann Lee",
                   "telnet:7", true, 100, 45, kBaud},
        Door32Case{"serial_is_a_descriptor", DropFile(With(1, "1")), "Ann Lee", "fd:7", true, 100,
                   45, kBaud},
        Door32Case{"local_ignores_the_handle", DropFile([] {
                     auto lines = With(1, "0");
                     // With comm type 0 the handle isn't read, so text that a telnet file would be
                     // refused for has to pass here.
                     lines[1] = "none";
                     return lines;
                   }()),
                   "Ann Lee", "", true, 100, 45, kBaud},
        Door32Case{"ascii", DropFile(With(10, "0")), "Ann Lee", "telnet:7", false, 100, 45, kBaud},
        Door32Case{"avatar_is_ansi_too", DropFile(With(10, "2")), "Ann Lee", "telnet:7", true, 100,
                   45, kBaud},
        Door32Case{"spaces_around_numbers", DropFile(With(9, " 45 ")), "Ann Lee", "telnet:7", true,
                   100, 45, kBaud},
        Door32Case{"minutes_beyond_16_bits_held_at_most", DropFile(With(9, "99999")), "Ann Lee",
                   "telnet:7", true, 100, 32767, kBaud},
        Door32Case{"no_minutes_left", DropFile(With(9, "0")), "Ann Lee", "telnet:7", true, 100, 0,
                   kBaud},
        Door32Case{"name_cut_to_35", DropFile(With(6, std::string(40, 'n'))), std::string(35, 'n'),
                   "telnet:7", true, 100, 45, kBaud},
        Door32Case{"name_trimmed", DropFile(With(6, "  Ann Lee ")), "Ann Lee", "telnet:7", true,
                   100, 45, kBaud},
        Door32Case{"local_speed_label", DropFile(With(3, "0")), "Ann Lee", "telnet:7", true, 100,
                   45, "0 BAUD,N,8,1"},
        Door32Case{"speed_text_kept", DropFile(With(3, "fast")), "Ann Lee", "telnet:7", true, 100,
                   45, "fast"},
        Door32Case{"byte_order_mark_skipped", "\xEF\xBB\xBF" + DropFile(Door32Lines()), "Ann Lee",
                   "telnet:7", true, 100, 45, kBaud},
        Door32Case{"blank_name_takes_the_alias", DropFile(With(6, " ")), "annie", "telnet:7", true,
                   100, 45, kBaud},
        Door32Case{"numbers_of_any_length_held", DropFile([] {
                     // Forty nines fit no built-in integer, so the digits can't simply be
                     // converted and then clamped. The minus sign picks the limit: -32768 here,
                     // 32767 for the sevens below.
                     auto lines = With(8, "-" + std::string(40, '9'));
                     lines[8] = " 000" + std::string(25, '7') + " ";
                     lines[9] = std::string(30, '1');
                     return lines;
                   }()),
                   "Ann Lee", "telnet:7", true, -32768, 32767, kBaud},
        Door32Case{"security_below_16_bits_held", DropFile(With(8, "-40000")), "Ann Lee",
                   "telnet:7", true, -32768, 45, kBaud}),
    [](const ::testing::TestParamInfo<Door32Case>& param_info) { return param_info.param.what; });

// Runs once for each row of each instantiation, whichever test file supplies it. The parser comes
// in as a function pointer, so one body serves the different formats as long as their parsers
// share the DropFileParser signature.
TEST_P(GarbledDropFile, IsRefusedWithTheReason) {
  const auto& [parse, c] = GetParam();
  std::string problem;
  EXPECT_FALSE(parse(c.bytes, problem).has_value());
  // Compared as a whole, not by a part, so a change in wording shows up here. The text has no file
  // name: ReadNamedDropFile puts "The drop file" and the path in front of it.
  EXPECT_EQ(problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Door32, GarbledDropFile,
    ::testing::Combine(
        ::testing::Values(&ParseDoor32Sys),
        ::testing::Values(
            GarbledCase{"empty", "", "has 0 of its 11 lines"},
            GarbledCase{"ten_lines",
                        DropFile({"2", "7", "38400", "x", "1", "Ann", "a", "100", "45", "1"}),
                        "has 10 of its 11 lines"},
            GarbledCase{"a_dorinfo_file",
                        DropFile({"BBS", "SYS", "OP", "COM1", "2400 BAUD,N,8,1", "0", "ANN", "LEE",
                                  "Bergen", "1", "100", "60"}),
                        "line 1 is not a valid number"},
            GarbledCase{"comm_type_3", DropFile(With(1, "3")), "line 1 is not a valid number"},
            GarbledCase{"handle_not_a_number", DropFile(With(2, "sock")),
                        "line 2 is not a valid number"},
            GarbledCase{"handle_below_minus_one", DropFile(With(2, "-2")),
                        "line 2 is not a valid number"},
            GarbledCase{"security_not_a_number", DropFile(With(8, "high")),
                        "line 8 is not a valid number"},
            GarbledCase{"minutes_empty", DropFile(With(9, "")), "line 9 is not a valid number"},
            GarbledCase{"emulation_negative", DropFile(With(10, "-1")),
                        "line 10 is not a valid number"},
            GarbledCase{"no_name", DropFile([] {
                          auto lines = With(6, "  ");
                          lines[6] = "";
                          return lines;
                        }()),
                        "has no name on line 6 or 7"},
            GarbledCase{"long_digits_then_a_letter", DropFile(With(9, std::string(30, '9') + "x")),
                        "line 9 is not a valid number"},
            GarbledCase{"byte_order_mark_twice",
                        "\xEF\xBB\xBF\xEF\xBB\xBF" + DropFile(Door32Lines()),
                        "line 1 is not a valid number"},
            GarbledCase{"ctrl_z_before_the_end", DropFile(Door32Lines()).insert(20, "\x1A"),
                        "has 4 of its 11 lines"})),
    GarbledCaseName);

// Older hosts wrote -1 for a caller on the door's terminal: the file is
// read, but only the sysop's setting can say where the caller is.
TEST(ParseDoor32Sys, HandleMinusOneNeedsTheSysopsSetting) {
  std::string problem;
  // Handle -1 gets through, where -2 is refused. Parsing succeeds and the open question goes into
  // needs_setting, so code that uses the result must look at that field before it relies on the
  // empty connection.
  const std::optional<DropFileCaller> drop = ParseDoor32Sys(DropFile(With(2, "-1")), problem);
  ASSERT_TRUE(drop.has_value()) << problem;
  EXPECT_FALSE(drop->caller.local);
  EXPECT_EQ(drop->connection, "");
  EXPECT_EQ(drop->needs_setting,
            "line 2 is -1, no handle of the caller's line: set NATAL_COM1=stdio for a host that "
            "runs the door on a terminal (or NATAL_COM1=telnet:N for its socket N)");
  // A local comm type never looks at the handle.
  EXPECT_EQ(ParseDoor32Sys(DropFile(With(2, "-1", With(1, "0"))), problem)->needs_setting, "");
}

// The last part of the path, after / or \, is matched first, ignoring case; if it fits a known
// name, the lines don't matter. DORINFO takes exactly one digit or letter before .DEF, so
// DORINFO10.DEF and DORINFO.DEF are judged by their lines.
TEST(DetectDropFileKind, ByNameThenByLines) {
  const std::string door32 = DropFile(Door32Lines());
  const std::string dorinfo = DropFile({"BBS", "SYS", "OP", "COM1", "2400 BAUD,N,8,1", "0", "ANN",
                                        "LEE", "Bergen", "1", "100", "60"});
  const std::string neither = "a note\r\nnot a drop file\r\n";
  // Lines 1 and 2 as DOOR32.SYS has them and line 4 a port: could be either.
  const std::string both = DropFile({"1", "2", "OP", "COM1", "2400", "0", "ANN", "LEE"});
  const std::string door_sys = DropFile(DoorSysLines(), "\n");
  const std::string chain = DropFile(ChainTxtLines());
  const std::string bbsdev = DropFile(BbsdevLines(), "\n");
  using enum DropFileKind;
  struct Case {
    std::string path;
    std::string bytes;
    std::optional<DropFileKind> kind;
  };
  // Detection looks at a few lines and promises no complete file: {"0", "0"} counts as a
  // DOOR32.SYS, though ParseDoor32Sys would refuse it as 2 of 11 lines. Text that fits two kinds
  // gives nullopt, not a guess.
  const Case cases[] = {
      // The two names, in any case, whatever the file holds.
      {"DOOR32.SYS", neither, kDoor32},
      {"/srv/bbs/node1/door32.sys", dorinfo, kDoor32},
      {"C:\\BBS\\Door32.Sys", neither, kDoor32},
      {"DORINFO1.DEF", door32, kDorinfo},
      {"/srv/node/dorinfoa.def", neither, kDorinfo},
      // Any other name, by the lines.
      {"DOOR32.SYS.node1", door32, kDoor32},
      {"/tmp/drop", "\xEF\xBB\xBF" + door32, kDoor32},
      {"MYDOOR32.SYS", DropFile({"0", "0"}), kDoor32},
      {"node1.def", dorinfo, kDorinfo},
      {"/tmp/drop", DropFile({"BBS", "SYS", "OP", " com12 "}), kDorinfo},
      {"DORINFO10.DEF", dorinfo, kDorinfo},
      {"DORINFO.DEF", dorinfo, kDorinfo},
      {"/tmp/drop", neither, std::nullopt},
      {"/tmp/drop", "", std::nullopt},
      {"/tmp/drop", both, std::nullopt},
      {"/tmp/drop", DropFile({"3", "7"}), std::nullopt},     // no comm type
      {"/tmp/drop", DropFile({"2", "sock"}), std::nullopt},  // no handle
      {"/tmp/drop", DropFile({"B", "S", "O", "COM"}), std::nullopt},
      {"/tmp/drop", DropFile({"B", "S", "O", "COM1x"}), std::nullopt},
      {"DOOR32.SYS/", door32, kDoor32},  // the last part is empty: by the lines
      // The other kinds by name, in any case, whatever the file holds.
      {"/srv/bbs/node1/DOOR.SYS", neither, kDoorSys},
      {"door.sys", door32, kDoorSys},
      {"CHAIN.TXT", neither, kChainTxt},
      {"/home/wwiv/temp1/chain.txt", dorinfo, kChainTxt},
      {"BbsDev.Drp", neither, kBbsdev},
      {"DORINFO0.DEF", neither, kDorinfo},  // node 10
      {"dorinfoz.def", neither, kDorinfo},  // node 36
      // And by their lines.
      {"/tmp/drop", door_sys, kDoorSys},
      {"/tmp/drop", DropFile({"COM0"}), kDoorSys},  // WWIV's, without the colon
      {"/tmp/drop", DropFile({"com0:stdio"}), kDoorSys},
      {"/tmp/drop", chain, kChainTxt},
      {"/tmp/drop", bbsdev, kBbsdev},
      {"/tmp/drop", DropFile({"COM1x:"}), std::nullopt},
      {"/tmp/drop", DropFile({"1.0", "STDIO", "", "Ann", "7", "wide", "25"}), std::nullopt},
      // A DOOR32.SYS with the old handle -1 is still one.
      {"/tmp/drop", DropFile({"2", "-1"}), kDoor32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectDropFileKind(c.path, c.bytes), c.kind) << c.path << ": " << c.bytes;
  }
}

TEST(ParseWholeNumber16, Table) {
  struct Case {
    std::string text;
    int expected;
  };
  // The text is read as a 32-bit number, then its low 16 bits are taken as signed: 40000 - 65536 =
  // -25536, and 2147483647, or $7FFFFFFF, ends in FFFF, so -1. Hex may use all 32 bits, which is
  // why $FFFFFFFF is accepted and 2147483648 is not. Bad text gives 0, the same as a real "0", so
  // the result alone can't tell the two apart.
  const Case cases[] = {
      {"0", 0},
      {"120", 120},
      {"   120", 120},
      {"+7", 7},
      {"-7", -7},
      {"40000", -25536},  // the low 16 bits
      {"65536", 0},
      {"65537", 1},
      {"$7F", 127},
      {"$ff", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", -1},
      {"-2147483648", 0},
      {"2147483648", 0},  // beyond 32 bits
      {"$100000000", 0},
      {"00000000000000000042", 42},
      {"120 ", 0},  // nothing after the digits
      {"\t120", 0},
      {"12a", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"$", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"1e3", 0},
      {"$G", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber16(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace natal::testing

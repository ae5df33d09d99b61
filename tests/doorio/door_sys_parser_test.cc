// DOOR.SYS bytes in, the caller and the line out.
#include "doorio/door_sys_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/doorio/drop_file_fixture.h"

namespace natal::testing {
namespace {

std::vector<std::string> With(std::size_t line_number, std::string text,
                              std::vector<std::string> lines = DoorSysLines()) {
  lines[line_number - 1] = std::move(text);
  return lines;
}

std::vector<std::string> FirstLines(std::size_t count) {
  std::vector<std::string> lines = DoorSysLines();
  // A count above the number of lines would pad the file with empty ones instead of failing, so it
  // has to stay within DoorSysLines.
  lines.resize(count);
  return lines;
}

// The original form: the file ends after line 31.
std::vector<std::string> Original31() { return FirstLines(31); }

struct DoorSysCase {
  const char* what;
  std::string bytes;
  bool local;
  int port_number;
  // Empty for a COM port and for a local caller alike; local tells the two apart. COM0:STDIO and
  // the handle forms fill it, and they are remote although they start with COM0.
  std::string connection;
  bool graphics = true;
  std::optional<CallerCharset> charset = std::nullopt;
  std::string caller_name = "Ann Lee";
  int security_level = 100;
  int minutes_left = 45;
};

class DoorSysCases : public ::testing::TestWithParam<DoorSysCase> {};

TEST_P(DoorSysCases, GiveTheCallerAndTheLine) {
  const DoorSysCase& c = GetParam();
  std::string problem;
  const std::optional<DropFileCaller> drop = ParseDoorSys(c.bytes, problem);
  ASSERT_TRUE(drop.has_value()) << problem;
  EXPECT_EQ(drop->caller.local, c.local);
  EXPECT_EQ(drop->caller.port_number, c.port_number);
  EXPECT_EQ(drop->connection, c.connection);
  EXPECT_EQ(drop->caller.graphics, c.graphics);
  EXPECT_EQ(drop->charset, c.charset);
  EXPECT_EQ(drop->caller.caller_name, c.caller_name);
  EXPECT_EQ(drop->caller.security_level, c.security_level);
  EXPECT_EQ(drop->caller.minutes_left, c.minutes_left);
  EXPECT_EQ(drop->caller.location, "Bergen, Norway");
  EXPECT_EQ(drop->caller.baud_text, "38400 BAUD,N,8,1");
  EXPECT_TRUE(drop->needs_setting.empty());
}

// The long name must be trimmed before it is cut: two spaces, 40 x and a space give 35 x, whereas
// cutting first would keep the two spaces and leave 33. Minutes of 999999 are held at 32767;
// keeping the low 16 bits would give 16959.
INSTANTIATE_TEST_SUITE_P(
    DoorSys, DoorSysCases,
    ::testing::Values(
        DoorSysCase{"com1_52_lines", DropFile(DoorSysLines()), false, 0, ""},
        DoorSysCase{"lf_line_ends", DropFile(DoorSysLines(), "\n"), false, 0, ""},
        DoorSysCase{"original_31_lines", DropFile(Original31()), false, 0, ""},
        DoorSysCase{"com4", DropFile(With(1, "COM4:")), false, 3, ""},
        DoorSysCase{"local", DropFile(With(1, "COM0:")), true, 0, ""},
        DoorSysCase{"wwiv_without_the_colon", DropFile(With(1, "COM0")), true, 0, ""},
        DoorSysCase{"standard_io", DropFile(With(1, "COM0:STDIO")), false, 0, "stdio"},
        DoorSysCase{"socket_handle", DropFile(With(1, "COM0:SOCKET5")), false, 0, "telnet:5"},
        DoorSysCase{"handle_any_case", DropFile(With(1, "com0:handle12")), false, 0, "telnet:12"},
        DoorSysCase{"no_colours", DropFile(With(20, "NG")), false, 0, "", false},
        DoorSysCase{"seven_bit", DropFile(With(20, "7E")), false, 0, "", false,
                    CallerCharset::kAscii},
        DoorSysCase{"graphics_any_case", DropFile(With(20, "gr")), false, 0, ""},
        DoorSysCase{"name_trimmed_and_cut", DropFile(With(10, "  " + std::string(40, 'x') + " ")),
                    false, 0, "", true, std::nullopt, std::string(35, 'x')},
        // "Your time has expired" for a sysop with unlimited time: held.
        DoorSysCase{"minutes_beyond_16_bits", DropFile(With(19, "999999")), false, 0, "", true,
                    std::nullopt, "Ann Lee", 100, 32767},
        DoorSysCase{"security_spaces", DropFile(With(15, " 255 ")), false, 0, "", true,
                    std::nullopt, "Ann Lee", 255},
        // Hosts fill the birth date with placeholders or Julian days: unread.
        DoorSysCase{"birth_date_ignored", DropFile(With(32, "2446425")), false, 0, ""}),
    [](const ::testing::TestParamInfo<DoorSysCase>& param_info) { return param_info.param.what; });

INSTANTIATE_TEST_SUITE_P(
    DoorSys, GarbledDropFile,
    ::testing::Combine(
        ::testing::Values(&ParseDoorSys),
        ::testing::Values(
            GarbledCase{"empty", "", "has 0 lines, and a DOOR.SYS has 31 or 52"},
            GarbledCase{"cut_after_line_19", DropFile(FirstLines(19)),
                        "has 19 lines, and a DOOR.SYS has 31 or 52"},
            GarbledCase{"no_port", DropFile(With(1, "LOCAL")),
                        "line 1 is \"LOCAL\", not a port (COM0:, COM1: to COM4:, COM0:STDIO)"},
            GarbledCase{"unknown_form_after_com0", DropFile(With(1, "COM0:PIPE")),
                        "line 1 is \"COM0:PIPE\", not a port (COM0:, COM1: to COM4:, COM0:STDIO)"},
            GarbledCase{"fifth_port", DropFile(With(1, "COM5:")),
                        "line 1 names COM5, and the door serves COM1 to COM4 (NATAL_COM1 to "
                        "NATAL_COM4)"},
            GarbledCase{"control_bytes_shown_as_marks", DropFile(With(1, "\x1B[2J")),
                        "line 1 is \"?[2J\", not a port (COM0:, COM1: to COM4:, COM0:STDIO)"},
            GarbledCase{"security_not_a_number", DropFile(With(15, "high")),
                        "line 15 is not a valid number"},
            GarbledCase{"minutes_empty", DropFile(With(19, "")), "line 19 is not a valid number"},
            GarbledCase{"no_name", DropFile(With(10, "   ")), "has no name on line 10"})),
    GarbledCaseName);

}  // namespace
}  // namespace natal::testing

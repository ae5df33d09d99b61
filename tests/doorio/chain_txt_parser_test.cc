// CHAIN.TXT bytes in, the caller and the line out.
#include "doorio/chain_txt_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/doorio/drop_file_fixture.h"

namespace natal::testing {
namespace {

// Gives ParseChainTxt whole CHAIN.TXT texts and checks the caller it returns, or the problem it
// reports. Rows start from ChainTxtLines, With swaps one line, and DropFile joins the lines into
// bytes, so a row strays from a good file just where its text says. Accepted files run through
// ChainTxtCases; refused ones go to the shared GarbledDropFile suite together with the parser's
// address. With works on its own copy of the lines, so rows don't affect one another.
std::vector<std::string> With(std::size_t line_number, std::string text,
                              std::vector<std::string> lines = ChainTxtLines()) {
  // Lines count from 1, as in the parser's messages: With(16, ...) writes lines[15]. The index is
  // not checked, so the number must lie between 1 and lines.size().
  lines[line_number - 1] = std::move(text);
  return lines;
}

// Rows fill the fields by position, so the row named local spells out "Ann Lee", true, 45 and 100
// just to reach its baud text.
struct ChainCase {
  const char* what;
  std::string bytes;
  bool local;
  int port_number;
  std::string caller_name = "Ann Lee";
  bool graphics = true;
  int minutes_left = 45;
  int security_level = 100;
  std::string baud_text = "38400 BAUD,N,8,1";
};

class ChainTxtCases : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainTxtCases, GiveTheCallerAndTheLine) {
  const ChainCase& c = GetParam();
  std::string problem;
  const std::optional<DropFileCaller> drop = ParseChainTxt(c.bytes, problem);
  ASSERT_TRUE(drop.has_value()) << problem;
  EXPECT_EQ(drop->caller.local, c.local);
  EXPECT_EQ(drop->caller.port_number, c.port_number);
  EXPECT_EQ(drop->connection, "");
  EXPECT_EQ(drop->caller.caller_name, c.caller_name);
  EXPECT_EQ(drop->caller.graphics, c.graphics);
  EXPECT_EQ(drop->caller.minutes_left, c.minutes_left);
  EXPECT_EQ(drop->caller.security_level, c.security_level);
  EXPECT_EQ(drop->caller.baud_text, c.baud_text);
  EXPECT_EQ(drop->charset, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    ChainTxt, ChainTxtCases,
    ::testing::Values(
        ChainCase{"remote_com1", DropFile(ChainTxtLines()), false, 0},
        ChainCase{"lf_line_ends", DropFile(ChainTxtLines(), "\n"), false, 0},
        ChainCase{"com3", DropFile(With(22, "3")), false, 2},
        // A host on a socket writes port 0: COM1, the line NATAL_COM1 names.
        ChainCase{"socket_port_0", DropFile(With(22, "0")), false, 0},
        ChainCase{"local", DropFile(With(21, "KB", With(15, "0"))), true, 0, "Ann Lee", true, 45,
                  100, "KB"},
        ChainCase{"blank_real_name_takes_the_alias", DropFile(With(3, "  ")), false, 0, "annie"},
        ChainCase{"no_ansi", DropFile(With(14, "0")), false, 0, "Ann Lee", false},
        ChainCase{"seconds_are_whole_minutes", DropFile(With(16, "2759")), false, 0, "Ann Lee",
                  true, 45},
        ChainCase{"seconds_with_a_fraction", DropFile(With(16, " 2700.00 ")), false, 0, "Ann Lee",
                  true, 45},
        ChainCase{"under_a_minute", DropFile(With(16, "59")), false, 0, "Ann Lee", true, 0},
        ChainCase{"unlimited_time_held", DropFile(With(16, "999999999999")), false, 0, "Ann Lee",
                  true, 32767},
        ChainCase{"security_held", DropFile(With(11, "70000")), false, 0, "Ann Lee", true, 45,
                  32767}),
    [](const ::testing::TestParamInfo<ChainCase>& param_info) { return param_info.param.what; });

INSTANTIATE_TEST_SUITE_P(
    ChainTxt, GarbledDropFile,
    ::testing::Combine(
        ::testing::Values(&ParseChainTxt),
        ::testing::Values(GarbledCase{"empty", "", "has 0 lines, and a CHAIN.TXT has 31"},
                          GarbledCase{"seconds_not_a_number", DropFile(With(16, "lots")),
                                      "line 16 is not a valid number"},
                          GarbledCase{"seconds_fraction_not_digits", DropFile(With(16, "60.x")),
                                      "line 16 is not a valid number"},
                          GarbledCase{"remote_neither_0_nor_1", DropFile(With(15, "2")),
                                      "line 15 is not a valid number"},
                          GarbledCase{
                              "fifth_port", DropFile(With(22, "5")),
                              "line 22 names COM5, and the door serves COM1 to COM4 (NATAL_COM1 to "
                              "NATAL_COM4)"},
                          GarbledCase{"no_name", DropFile(With(2, "", With(3, ""))),
                                      "has no name on line 3 or 2"})),
    GarbledCaseName);

}  // namespace
}  // namespace natal::testing

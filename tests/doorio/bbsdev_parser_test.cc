// BBSDEV.DRP bytes in, the caller, the line and the character set out.
#include "doorio/bbsdev_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/doorio/drop_file_fixture.h"

namespace natal::testing {
namespace {

// Line numbers count from 1 as in the file and in the parser's messages, so 0 is not allowed. The
// lines are taken by value, which gives each call a fresh copy of the sample to change.
std::vector<std::string> With(std::size_t line_number, std::string text,
                              std::vector<std::string> lines = BbsdevLines()) {
  lines[line_number - 1] = std::move(text);
  return lines;
}

TEST(BbsdevDrp, TheCallerOnTheHostsTerminal) {
  std::string problem;
  const std::optional<DropFileCaller> drop = ParseBbsdevDrp(DropFile(BbsdevLines()), problem);
  ASSERT_TRUE(drop.has_value()) << problem;
  EXPECT_EQ(drop->caller.caller_name, "Ann Lee");
  EXPECT_FALSE(drop->caller.local);
  EXPECT_EQ(drop->connection, "stdio");
  EXPECT_TRUE(drop->caller.graphics);
  EXPECT_EQ(drop->caller.security_level, 100);
  // No minutes the door can count: the host logs the caller off itself.
  EXPECT_EQ(drop->caller.minutes_left, 32767);
  EXPECT_EQ(drop->charset, CallerCharset::kCp437);
  // Both texts stay empty for a file the door can use as it stands: the notice tells of a replaced
  // character set, and needs_setting of a line the door cannot find from the file alone.
  EXPECT_EQ(drop->notice, "");
  EXPECT_EQ(drop->needs_setting, "");
}

struct CharsetCase {
  std::string name;
  std::optional<CallerCharset> charset;
  bool told;
};

// Blanks around the name are dropped and the rest must match as a whole: " csUTF8 " is accepted,
// while UTF8x is unknown.
TEST(BbsdevDrp, Line12IsTheCallersSetByAnyIanaNameInAnyCase) {
  const CharsetCase cases[] = {
      {"CP437", CallerCharset::kCp437, false},
      {"ibm437", CallerCharset::kCp437, false},
      {"UTF-8", CallerCharset::kUtf8, false},
      {"utf-8", CallerCharset::kUtf8, false},
      {" csUTF8 ", CallerCharset::kUtf8, false},
      {"US-ASCII", CallerCharset::kAscii, false},
      {"us-ascii", CallerCharset::kAscii, false},
      {"ANSI_X3.4-1968", CallerCharset::kAscii, false},
      {"ISO-8859-1", CallerCharset::kCp437, true},
      {"UTF8x", CallerCharset::kCp437, true},
      {"", std::nullopt, false},
  };
  for (const CharsetCase& c : cases) {
    std::string problem;
    const std::optional<DropFileCaller> drop = ParseBbsdevDrp(DropFile(With(12, c.name)), problem);
    ASSERT_TRUE(drop.has_value()) << problem;
    EXPECT_EQ(drop->charset, c.charset) << c.name;
    EXPECT_EQ(!drop->notice.empty(), c.told) << c.name;
  }
  std::string problem;
  // An unknown set does not make the file invalid. The notice quotes the name as written and says
  // what the caller gets instead.
  EXPECT_EQ(ParseBbsdevDrp(DropFile(With(12, "KOI8-R")), problem)->notice,
            "line 12 names the character set \"KOI8-R\", which the door does not know: the "
            "caller is sent CP437");
}

// LOCAL and 0 both mean a caller at the door's own keyboard. SOCKET is a remote caller, but the
// file does not say which socket, so the connection stays empty and a setting is asked for.
TEST(BbsdevDrp, CommTypeNamesTheLine) {
  struct Case {
    std::string comm_type;
    bool local;
    std::string connection;
    bool needs_setting;
  };
  for (const Case& c : {Case{"stdio", false, "stdio", false}, Case{"LOCAL", true, "", false},
                        Case{"0", true, "", false}, Case{"SOCKET", false, "", true}}) {
    std::string problem;
    const std::optional<DropFileCaller> drop =
        ParseBbsdevDrp(DropFile(With(2, c.comm_type)), problem);
    ASSERT_TRUE(drop.has_value()) << problem;
    EXPECT_EQ(drop->caller.local, c.local) << c.comm_type;
    EXPECT_EQ(drop->connection, c.connection) << c.comm_type;
    EXPECT_EQ(!drop->needs_setting.empty(), c.needs_setting) << c.comm_type;
  }
}

// Only the accepted spellings of yes turn graphics on. An empty or unknown word counts as no and
// does not make the file invalid.
TEST(BbsdevDrp, AnsiLine) {
  for (const char* yes : {"yes", "YES", "1", "true", "y"}) {
    std::string problem;
    EXPECT_TRUE(ParseBbsdevDrp(DropFile(With(8, yes)), problem)->caller.graphics) << yes;
  }
  for (const char* no : {"no", "0", "", "maybe"}) {
    std::string problem;
    EXPECT_FALSE(ParseBbsdevDrp(DropFile(With(8, no)), problem)->caller.graphics) << no;
  }
}

std::vector<std::string> FirstLines(std::size_t count) {
  std::vector<std::string> lines = BbsdevLines();
  // Cuts the sample from the end. A count above its length would add empty lines instead.
  lines.resize(count);
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    BbsdevDrp, GarbledDropFile,
    ::testing::Combine(
        ::testing::Values(&ParseBbsdevDrp),
        ::testing::Values(GarbledCase{"empty", "", "has 0 lines, and a BBSDEV.DRP has 19"},
                          GarbledCase{"eleven_lines", DropFile(FirstLines(11)),
                                      "has 11 lines, and a BBSDEV.DRP has 19"},
                          GarbledCase{"no_name", DropFile(With(4, " ")), "has no name on line 4"},
                          GarbledCase{"access_level_not_a_number", DropFile(With(17, "top")),
                                      "line 17 is not a valid number"})),
    GarbledCaseName);

}  // namespace
}  // namespace natal::testing

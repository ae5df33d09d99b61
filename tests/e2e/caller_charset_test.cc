// The built Natal-K for callers whose terminal is not CP437: --charset utf8
// and ascii change the bytes the caller gets on a telnet line (0xFF doubled
// where it still goes out), the local screen keeps CP437, and a wrong value
// is a usage error that touches nothing.
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/birthday_bytes.h"
#include "tests/support/board_snapshot.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

// A birthday today whose name has CP437 letters and a no-break space.
constexpr char kCp437Name[] = "J\x81rgen\xFFM\x94ller";

// True when every byte is part of a whole UTF-8 sequence.
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

struct CharsetCase {
  const char* name;
  std::vector<std::string> args;  // --charset stands anywhere on the line
  std::vector<std::string> caller_gets;
};

class CallerCharsetRun : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CallerCharsetRun, CallerGetsTheCharsetAndTheSysopCp437) {
  const CharsetCase& c = GetParam();
  DoorBoard board;
  board.WriteConfig();
  board.WriteHostFiles();
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  board.WriteDoorFile("Natal-K.Dat",
                      RecordBytes("Ann Lee", 1, 1, 70) +
                          RecordBytes(kCp437Name, local.tm_mday, local.tm_mon + 1, 80));
  board.WriteDropFile(DropFile{.graphics = "1"});
  DoorOptions options;
  options.args = c.args;
  for (std::string& arg : options.args) {
    if (arg == "DORINFO") arg = board.qbbs_dir() + "DORINFO1.DEF";
  }
  options.line_mode = "telnet";
  DoorProcess door(board, options);
  ASSERT_EQ(door.WaitForExit(30s), 0) << door.LocalOutput();
  const std::string received = door.CallerReceived();
  for (const std::string& part : c.caller_gets) {
    EXPECT_NE(received.find(part), std::string::npos) << part << " in " << received;
  }
  // Colour sequences and line ends are the same for every caller.
  EXPECT_NE(received.find("\x1b[0;1;37;40m"), std::string::npos);
  EXPECT_NE(received.find("\r\n"), std::string::npos);
  const std::string charset = c.name;
  if (charset == "utf8") {
    EXPECT_TRUE(IsUtf8(received)) << received;
    EXPECT_EQ(received.find('\xFF'), std::string::npos);
  } else if (charset == "ascii") {
    for (char ch : received) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << received;
  }
  // The sysop's screen shows the CP437 glyphs whatever the caller's set.
  EXPECT_TRUE(door.WaitForLocal("J\xC3\xBCrgen\xC2\xA0M\xC3\xB6ller", 1s)) << door.LocalOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Door, CallerCharsetRun,
    ::testing::Values(
        // The board's own set, as without the option: 0xFF doubled on telnet.
        CharsetCase{"cp437",
                    {"--charset", "cp437"},
                    {"\xF3 ", " \xF2", "\xAF \xAF ", "J\x81rgen\xFF\xFFM\x94ller"}},
        CharsetCase{"utf8",
                    {"--charset", "utf8"},
                    {"\xE2\x89\xA4 ", " \xE2\x89\xA5", "\xC2\xBB \xC2\xBB ", "\xC2\xAB \xC2\xAB",
                     "\xE2\x88\x99", "J\xC3\xBCrgen\xC2\xA0M\xC3\xB6ller"}},
        CharsetCase{"ascii",
                    {"-D", "DORINFO", "--charset", "ascii"},
                    {"< ", " >", "> > ", "< <", "Jurgen?Moller"}}),
    [](const ::testing::TestParamInfo<CharsetCase>& param_info) { return param_info.param.name; });

TEST(CallerCharsetOption, AWrongValueIsAUsageErrorThatTouchesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--charset", "latin1"}, "--charset wants cp437, utf8 or ascii\n"},
      {{"--charset", "UTF8"}, "--charset wants cp437, utf8 or ascii\n"},
      {{"-D", "x", "--charset"}, "--charset wants cp437, utf8 or ascii\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    DoorBoard board;
    board.WriteConfig();
    board.WriteHostFiles();
    board.WriteDropFile(DropFile{});
    board.WriteBirthdayFileWith("Ann Lee");
    const auto before = Snapshot(board);
    std::this_thread::sleep_for(20ms);  // so a write would show in the times
    DoorOptions options;
    options.args = c.args;
    options.piped_stdio = true;
    DoorProcess door(board, options);
    EXPECT_EQ(door.WaitForExit(10s), 5);
    EXPECT_EQ(door.LocalOutput(), c.line);
    EXPECT_EQ(door.CallerReceived(), "");
    EXPECT_EQ(Snapshot(board), before);
  }
}

}  // namespace
}  // namespace natal::testing

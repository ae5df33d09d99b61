/*
 * Runs a table of argument lists through TakeCharsetOption, which takes the option and its value
 * out of the list in place, stores the charset and returns an error text, empty on success.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace natal {
namespace {

// --charset is taken out wherever it stands; the mode and the drop file's
// path keep their places for the run.
TEST(CommandLineTest, CharsetOptionAnywhere) {
  struct Case {
    std::vector<std::string> args, rest;
    CallerCharset charset;
    std::string error;
  } cases[] = {
      {{}, {}, CallerCharset::kCp437, ""},
      {{"-D", "DOOR32.SYS"}, {"-D", "DOOR32.SYS"}, CallerCharset::kCp437, ""},
      {{"--charset", "utf8"}, {}, CallerCharset::kUtf8, ""},
      {{"--charset", "ascii", "-D", "a b"}, {"-D", "a b"}, CallerCharset::kAscii, ""},
      {{"-D", "x", "--charset", "utf8", "extra"}, {"-D", "x", "extra"}, CallerCharset::kUtf8, ""},
      {{"ON", "--charset", "cp437"}, {"ON"}, CallerCharset::kCp437, ""},
      {{"--charset"}, {}, CallerCharset::kCp437, "--charset wants cp437, utf8 or ascii"},
      {{"--charset", "-D", "x"}, {}, CallerCharset::kCp437, "--charset wants cp437, utf8 or ascii"},
      {{"--charset", "utf8", "x", "--charset", "ascii"}, {"x"}, CallerCharset::kAscii, ""},
      {{"--charset", "utf8", "--charset", "bad"},
       {},
       CallerCharset::kUtf8,
       "--charset wants cp437, utf8 or ascii"},
  };
  // The cases are not const because the call edits c.args; the trace prints the list before that
  // happens.
  for (Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CallerCharset charset = CallerCharset::kCp437;
    EXPECT_EQ(TakeCharsetOption(c.args, charset), c.error);
    // This holds after an error too: with utf8 followed by bad, the first value has already been
    // stored and stays.
    EXPECT_EQ(charset, c.charset);
    // The list left behind by a failed call is not compared, so `rest` means nothing in those
    // rows.
    if (c.error.empty()) {
      EXPECT_EQ(c.args, c.rest);
    }
  }
}

}  // namespace
}  // namespace natal

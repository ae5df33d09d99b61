/*
 * Hands argument lists to ParseStartOptions and compares the StartOptions it returns, field by
 * field, with a table of expected values. The door directory, the drop file, the bulletin
 * directory and the character set are picked out of the list, and what is left over becomes the
 * mode arguments. The tests share no state and touch no files, so a row can be added to a table
 * without regard to the others. Error texts are compared word for word, so a change of wording in
 * the parser has to be made here too.
 */
#include "door/start_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace natal::testing {
namespace {

using Args = std::vector<std::string>;

// Options are taken out together with their values and the remaining arguments keep their order:
// ON -D f x --dir d gives directory d, drop file f and the mode ON x.
TEST(StartOptions, HostOptionsStandAnywhereAndTheRestIsTheMode) {
  struct Case {
    Args args;
    std::string dir;
    // Unset means that no drop file was named. The directory has no such state, and an empty
    // string stands for a directory not given.
    std::optional<std::string> drop;
    Args mode;
  };
  const Case cases[] = {
      {{}, "", std::nullopt, {}},
      {{"/C", "--dir", "d"}, "d", std::nullopt, {"/C"}},
      {{"ON", "-D", "f", "x", "--dir", "d"}, "d", "f", {"ON", "x"}},
      {{"--dir", "d", "/C"}, "d", std::nullopt, {"/C"}},
      {{"--dir", "d", "ON", "x"}, "d", std::nullopt, {"ON", "x"}},
      {{"--dir", "d", "-D", "f"}, "d", "f", {}},
      {{"-D", "f", "--dir", "d"}, "d", "f", {}},
      {{"--dropfile", "f", "--dir", "d", "/c"}, "d", "f", {"/c"}},
      {{"-D", "f", "/C"}, "", "f", {"/C"}},
      // A host adding its own to a line that has one: the last counts.
      {{"--dir", "a", "-D", "f", "--dir", "b"}, "b", "f", {}},
      // An option's value is taken whatever it looks like.
      {{"--dir", "-D", "--help"}, "-D", std::nullopt, {"--help"}},
      // Another switch is the mode argument (a door run), and what follows
      // it is still looked at.
      {{"--dir", "d", "-C", "-D", "f"}, "d", "f", {"-C"}},
      {{"--dir", "d", "--node", "1", "-D", "f"}, "d", "f", {"--node", "1"}},
  };
  for (const Case& c : cases) {
    const StartOptions got = ParseStartOptions(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.door_directory, c.dir);
    EXPECT_EQ(got.drop_file, c.drop);
    EXPECT_EQ(got.mode_args, c.mode);
  }
}

// An empty value counts as a missing one, and the message names the option as it was typed, so -D
// and --dropfile report differently. A complete option earlier on the line does not make up for a
// later one without its value.
TEST(StartOptions, AnOptionWithoutItsValueIsAnError) {
  struct Case {
    Args args;
    std::string error;
  };
  const Case cases[] = {
      {{"--dir"}, "--dir needs the door directory"},
      {{"--dir", ""}, "--dir needs the door directory"},
      {{"-D", "f", "--dir"}, "--dir needs the door directory"},
      {{"--dir", "d", "-D"}, "-D needs the path of the drop file"},
      {{"--dropfile", ""}, "--dropfile needs the path of the drop file"},
      {{"/C", "--dir"}, "--dir needs the door directory"},
  };
  for (const Case& c : cases) {
    // Only the error text is compared here; what the other fields hold after an error is covered
    // by the tests below.
    EXPECT_EQ(ParseStartOptions(c.args).error, c.error) << ::testing::PrintToString(c.args);
  }
}

// The charset is taken before the others, even from where another option's
// value stands; after an error the mode is what came before it, so --help
// still answers.
TEST(StartOptions, CharsetFirstAndTheModeBeforeAnError) {
  // Taking out --charset utf8 first leaves --dir as the last argument, so --dir has no value. Read
  // strictly from left to right, --charset would have become the directory.
  const StartOptions charset_first = ParseStartOptions({"--dir", "--charset", "utf8"});
  EXPECT_EQ(charset_first.error, "--dir needs the door directory");
  // In these tests the flag goes with charset errors only; a missing directory leaves it false.
  EXPECT_FALSE(charset_first.error_before_screen);
  EXPECT_EQ(charset_first.charset, CallerCharset::kUtf8);
  const StartOptions help = ParseStartOptions({"--help", "x", "-D"});
  EXPECT_EQ(help.error, "-D needs the path of the drop file");
  EXPECT_EQ(help.mode_args, (Args{"--help", "x"}));
}

// A repeated --bulletin behaves like a repeated --dir, the last value winning. When its value is
// missing the field stays unset, while a directory read before it is kept.
TEST(StartOptions, BulletinDirectoryAnywhereWithItsValue) {
  struct Case {
    Args args;
    std::optional<std::string> bulletin;
    std::string dir;
    std::string error;
  };
  const Case cases[] = {
      {{"--bulletin", "out"}, "out", "", ""},
      {{"--dir", "d", "--bulletin", "/srv/text"}, "/srv/text", "d", ""},
      {{"--bulletin", "a", "--dir", "d", "--bulletin", "b"}, "b", "d", ""},
      {{"--dir", "d"}, std::nullopt, "d", ""},
      {{"--dir", "d", "--bulletin"},
       std::nullopt,
       "d",
       "--bulletin needs the directory for the bulletin files"},
      {{"--bulletin", ""},
       std::nullopt,
       "",
       "--bulletin needs the directory for the bulletin files"},
  };
  for (const Case& c : cases) {
    const StartOptions got = ParseStartOptions(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(got.bulletin_directory, c.bulletin);
    EXPECT_EQ(got.door_directory, c.dir);
    EXPECT_EQ(got.error, c.error);
    // The option and its value are both used up, so neither may turn up as a mode argument or
    // among the ignored ones.
    EXPECT_TRUE(got.mode_args.empty());
    EXPECT_TRUE(got.ignored.empty());
  }
}

// --charset is taken out wherever it stands; the mode and the drop file's
// path keep their places for the run.
TEST(StartOptions, CharsetOptionAnywhere) {
  // The list in rest is args without the charset pairs. It is parsed on its own to get the
  // expected drop file and mode; rows with an error leave it empty because it is not used there.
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
  for (Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const StartOptions got = ParseStartOptions(c.args);
    EXPECT_EQ(got.error, c.error);
    // Every error in this table is a charset error, so here the flag must be set exactly when
    // there is an error text.
    EXPECT_EQ(got.error_before_screen, !c.error.empty());
    // A bad value does not undo a good one before it: utf8 followed by bad stays at UTF-8. With no
    // good value the set is CP437.
    EXPECT_EQ(got.charset, c.charset);
    if (c.error.empty()) {
      // The rest reads as it would alone.
      const StartOptions rest = ParseStartOptions(c.rest);
      EXPECT_EQ(got.drop_file, rest.drop_file);
      EXPECT_EQ(got.mode_args, rest.mode_args);
    }
  }
}

}  // namespace
}  // namespace natal::testing

/*
 * Types scripted keys into the configuration form and checks what the door leaves behind. A test
 * queues its keys on the fake keyboard and then calls RunConfigEditor, which draws the form,
 * answers the keys and returns on S or Q. The results are read from the screen, Natal-K.Cfg, the
 * log and the exit code. Save writes the configuration before it logs, and the path typed into the
 * form decides where the log is looked for.
 */
#include "door/config_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/config.h"
#include "tests/door/qbbs_fixture.h"
#include "tests/support/config_form_picture.h"
#include "tests/support/console_reading.h"
#include "tests/support/screen_picture.h"

namespace natal::testing {
namespace {

using namespace std::string_literals;

constexpr const char* kSavedLine =
    "21-Dec-93 14:05  > \"NATAL-K.CFG\" fixed at 21-Dec-93 14:05\r\n";

class ConfigEditorTest : public QbbsFixture {
 protected:
  // The keys must be queued before the form starts, because RunConfigEditor reads them while it
  // runs.
  int Run(std::string_view keys) {
    keyboard_.Type(keys);
    return ExitCodeOf([&] { RunConfigEditor(run_); });
  }
  std::string Config() const { return dir_.ReadFile("Natal-K.Cfg"); }
  // Row y as 80 characters.
  std::string Full(int y) { return RowText(Screen(), y); }
};

TEST_F(ConfigEditorTest, FormRowsAndColours) {
  keyboard_.Type("Q");
  ExitCodeOf([&] { RunConfigEditor(run_); });
  EXPECT_EQ(Picture(Screen(), 1, 13), kConfigFormPicture);
  auto span = [](std::size_t n, std::uint8_t a) { return std::vector<std::uint8_t>(n, a); };
  auto cat = [](std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  EXPECT_EQ(Attrs(1, 1, 78), span(78, 0x0F));
  // The runs must add up to the 78 cells compared: 3 + 74 + 1.
  EXPECT_EQ(Attrs(2, 1, 78), cat({span(3, 0x0F), span(74, 0x1F), span(1, 0x0F)}));
  EXPECT_EQ(Attrs(5, 1, 78), cat({span(39, 0x0F), span(26, 0x2F), span(13, 0x0F)}));
  EXPECT_EQ(Attrs(7, 1, 78), cat({span(39, 0x0F), span(2, 0x2F), span(37, 0x0F)}));
  EXPECT_EQ(Attrs(9, 1, 78), cat({span(39, 0x0F), span(26, 0x2F), span(13, 0x0F)}));
  EXPECT_EQ(Attrs(12, 1, 78), cat({span(3, 0x0F), span(74, 0x1F), span(1, 0x0F)}));
  EXPECT_EQ(Attrs(13, 1, 78), span(78, 0x0F));
}

TEST_F(ConfigEditorTest, TypedValuesAreSavedAndLogged) {
  // A digit opens a field, Enter closes it and S saves: 1 is the path, 2 the flag and 3 the
  // board's name.
  EXPECT_EQ(Run("1qbbs\\\r2B3\r3My Own BBS\rS"), 0);
  EXPECT_EQ(Config(), "qbbs\\\r\nB3\r\nMy Own BBS\r\n\r\n");
  EXPECT_EQ(SystemLog(), kSavedLine);
  // Strings count from 0 and screen columns from 1, so offset 39 is column 40, where the field
  // begins; 5 typed characters and 21 blanks fill its 26 cells.
  EXPECT_EQ(Full(5).substr(39, 26), "qbbs\\" + std::string(21, ' '));
  EXPECT_EQ(Full(7).substr(39, 2), "B3");
  EXPECT_EQ(Full(9).substr(39, 26), "My Own BBS" + std::string(16, ' '));
  EXPECT_EQ(Attrs(5, 40, 45), std::vector<std::uint8_t>(6, 0x2F));
}

// The form tests no value: whatever two characters are typed are saved as
// typed, with no refusal below the form.
TEST_F(ConfigEditorTest, TheFlagFieldTakesAnyTwoCharactersAsTyped) {
  for (const char* flag : {"a1", "zz", "E1", "A9", "1A", "A", "%!"}) {
    SCOPED_TRACE(flag);
    // Emptied for each flag, since the line of an earlier round would otherwise still stand in the
    // log and spoil the comparison.
    dir_.WriteFile("qbbs/System.Log", "");
    EXPECT_EQ(Run("1qbbs\\\r2"s + flag + "\rS"), 0);
    EXPECT_EQ(Config(), "qbbs\\\r\n"s + flag + "\r\n\r\n\r\n");
    EXPECT_EQ(SystemLog(), kSavedLine);
    EXPECT_EQ(Row(15), "");
  }
}

TEST_F(ConfigEditorTest, SaveAtOnceWritesEmptyLines) {
  // The old file is never read: it is replaced by empty values. The log
  // follows the new (empty) path, which is the current directory.
  dir_.WriteFile("System.Log", "");
  EXPECT_EQ(Run("s"), 0);
  EXPECT_EQ(Config(), "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(dir_.ReadFile("System.Log"), kSavedLine);
  EXPECT_EQ(SystemLog(), "");
}

TEST_F(ConfigEditorTest, EmptyPathWithoutALogHereLogsToTheDoorsLog) {
  // A board with no QuickBBS directory: the save is logged, not refused.
  EXPECT_EQ(Run("2A1\r3My BBS\rS"), 0);
  EXPECT_EQ(Config(), "\r\nA1\r\nMy BBS\r\n\r\n");
  // An empty path tolerates a missing System.Log; a typed path without one ends with error 2
  // instead.
  EXPECT_EQ(dir_.ReadFile("Natal-K.Log"), kSavedLine);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/System.Log"));
  EXPECT_EQ(SystemLog(), "");
}

TEST_F(ConfigEditorTest, QuitWritesNothing) {
  // The third entry edits the path before it quits, so text already typed must be discarded.
  for (const char* keys : {"Q", "q", "1other\\\rq"}) {
    SCOPED_TRACE(keys);
    const std::string before = Config();
    EXPECT_EQ(Run(keys), 0);
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(SystemLog(), "");
  }
}

TEST_F(ConfigEditorTest, OtherKeysAreIgnored) {
  // The literal is split after \x08 because a hex escape would swallow the digit 1 that follows.
  EXPECT_EQ(Run("4x\x1b\r0 Z\x08"
                "1qbbs\\\r9S"),
            0);
  EXPECT_EQ(Config(), "qbbs\\\r\n\r\n\r\n\r\n");
  EXPECT_EQ(Full(14), std::string(80, ' '));
}

TEST_F(ConfigEditorTest, FullFieldRingsAndKeepsItsText) {
  Screen().TakeBells();
  // B and 3 fill the two cells, so X is refused with one bell.
  EXPECT_EQ(Run("2B3X\r1qbbs\\\rS"), 0);
  EXPECT_EQ(Screen().TakeBells(), 1);
  EXPECT_EQ(Config(), "qbbs\\\r\nB3\r\n\r\n\r\n");
  EXPECT_EQ(Full(7).substr(38, 4), ":B3 ");
}

TEST_F(ConfigEditorTest, FieldTypedTwiceHoldsTheSecondText) {
  // The second visit to field 2 ends at once with Enter, which replaces C4 by an empty value.
  EXPECT_EQ(Run("3First Name\r3Next\r1qbbs\\\r2C4\r2\rS"), 0);
  EXPECT_EQ(Config(), "qbbs\\\r\n\r\nNext\r\n\r\n");
  // Never redrawn: the second text is typed over the first.
  EXPECT_EQ(Full(9).substr(39, 10), "Nextt Name");
}

TEST_F(ConfigEditorTest, SaveWithoutALogLeavesTheConfigurationWrittenAndEndsWithTwo) {
  std::filesystem::create_directory(dir_.path() + "/empty");
  keyboard_.Type("1empty/\rS");
  // Run would reduce the error to a number; catching it here keeps its cause readable too.
  try {
    RunConfigEditor(run_);
    ADD_FAILURE() << "Save returned";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 2);
    // The sysop learns that the file was written all the same.
    EXPECT_EQ(error.cause(),
              "Natal-K.Cfg was saved, but its change was not logged: the door never creates "
              "SYSTEM.LOG; create an empty one there");
  }
  EXPECT_EQ(Config(), "empty/\r\n\r\n\r\n\r\n");
  EXPECT_FALSE(dir_.Exists("empty/System.Log"));
}

TEST_F(ConfigEditorTest, SavedNameKeepsItsCase) {
  // Save must find the file whatever the case of its name and write to it there, not create a
  // second one beside it.
  std::filesystem::rename(dir_.path() + "/Natal-K.Cfg", dir_.path() + "/NATAL-K.CFG");
  EXPECT_EQ(Run("1qbbs\\\rS"), 0);
  EXPECT_EQ(dir_.ReadFile("NATAL-K.CFG"), "qbbs\\\r\n\r\n\r\n\r\n");
  EXPECT_FALSE(dir_.Exists("Natal-K.Cfg"));
}

TEST_F(ConfigEditorTest, ExtendedKeysAreNoCommands) {
  const std::string old_config = "qbbs\\\r\nA1\r\nTest BBS\r\n\r\n";
  const std::string blank_form = "\r\n\r\n\r\n\r\n";
  struct Case {
    const char* what;
    std::string keys;
    std::string config;
  };
  // The s suffix keeps the leading zero byte, at which a plain C string would end. The third entry
  // is joined from two literals because \01 would be read as one octal escape. If its 1 did open
  // the path field, the s would become text and nothing would be saved.
  const Case cases[] = {
      {"Del (83) is not Save", "\0S"s + "q", old_config},
      {"PgDn (81) is not Quit", "\0Q"s + "s", blank_form},
      {"a scan code 49 (Alt-N) opens no field", "\0"s + "1s", blank_form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("Natal-K.Cfg", old_config);
    dir_.WriteFile("System.Log", "");  // the blank form's path is here
    EXPECT_EQ(Run(c.keys), 0);
    EXPECT_EQ(Config(), c.config);
    EXPECT_EQ(RowText(Screen(), 5).substr(39, 26), std::string(26, ' '));
  }
}

TEST_F(ConfigEditorTest, ConfigFormSwitchesOnlyFortyColumnModes) {
  for (const ModeCase& c : kEightyColumnModeCases) {
    SCOPED_TRACE(c.before);
    Screen().SetTextMode(c.before);
    keyboard_.Type("q");
    EXPECT_EQ(ExitCodeOf([&] { RunConfigEditor(run_); }), 0);
    EXPECT_EQ(Screen().text_mode(), c.after);
    EXPECT_EQ(Row(2).substr(29, 21), "Wickwell VERSION 4.35");
  }
}

}  // namespace
}  // namespace natal::testing

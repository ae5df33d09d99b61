// The built Natal-E in a real terminal emulator (tmux): the screen's text
// and colours as the sysop sees them, and the data file byte for byte
// after each step.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/birthday_bytes.h"
#include "tests/support/fakes.h"
#include "tests/support/tmux_screen.h"

namespace natal::testing {
namespace {

constexpr std::uint8_t kLightGreyOnBlack = 0x07;
constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kBlackOnCyan = 0x30;
constexpr std::uint8_t kWhiteOnCyan = 0x3F;
constexpr std::uint8_t kBlinkLightRedOnCyan = 0xBC;

const std::string kAnn = RecordBytes("Ann Archer", 7, 3, 65);
const std::string kBob = RecordBytes("Bob Two", 1, 12, 5);
const std::string kZed = RecordBytes("Zed Zulu", 1, 2, 3);
const std::string kRecordChanged =
    "Record was changed meanwhile, nothing written... Press Any Key...";

class EditorTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("NATAL_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "NATAL_BUILD_DIR is not set";
    if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
    program_ = std::string(build) + "/Natal-E";
  }
  std::string Data() const { return dir_.ReadFile("Natal-K.Dat"); }
  // Waits until the data file holds `bytes`; false after a few seconds.
  bool WaitForData(const std::string& bytes) {
    for (int i = 0; i < 150; ++i) {
      if (Data() == bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  ScopedTempDir dir_;
  std::string program_;
};

TEST_F(EditorTmuxTest, StartAddDuplicateDeleteQuit) {
  dir_.WriteFile("Natal-K.Dat", kAnn + kBob);
  TmuxScreen screen(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(60, 12, "1  ")) << screen.Screen();

  // The start screen.
  EXPECT_EQ(screen.Attr(1, 1), kLightGreyOnBlack);
  EXPECT_EQ(screen.Text(1, 2, 24), "   Wickwell Editor  v4.0");
  EXPECT_EQ(screen.Text(30, 2, 1), "\u2554");  // the box's corner
  for (int x = 1; x <= 80; ++x) {
    ASSERT_EQ(screen.Attr(x, 2), kWhiteOnBlue) << x;
    ASSERT_EQ(screen.Attr(x, 24), kWhiteOnBlue) << x;
  }
  EXPECT_EQ(screen.Text(1, 10, 8), "UserName");
  EXPECT_EQ(screen.Text(37, 10, 9), "BirthDate");
  EXPECT_EQ(screen.Attr(1, 10), kBlackOnCyan);
  EXPECT_EQ(screen.Text(1, 11, 27), std::string(26, '-') + " ");
  EXPECT_EQ(screen.Text(1, 12, 10), "Ann Archer");
  EXPECT_EQ(screen.Attr(1, 12), kWhiteOnCyan);
  EXPECT_EQ(screen.Text(37, 12, 8), " 7/ 3/65");
  EXPECT_EQ(screen.Attr(60, 12), kWhiteOnCyan);
  EXPECT_EQ(screen.Text(1, 24, 12), "   A)dd    E");
  EXPECT_EQ(screen.Row(15), std::string(80, ' '));

  // Add a new name: appended, shown as record 3.
  screen.Type("a");
  ASSERT_TRUE(screen.WaitForText(1, 17, "New User Name :")) << screen.Screen();
  screen.Type("Zed Zulu");
  screen.Press("Enter");
  screen.Type("010203s");
  ASSERT_TRUE(screen.WaitForText(60, 12, "3  ")) << screen.Screen();
  EXPECT_EQ(screen.Text(1, 12, 9), "Zed Zulu ");
  EXPECT_EQ(screen.Text(50, 15, 15), " Your Choice :A");
  EXPECT_EQ(Data(), kAnn + kBob + RecordBytes("Zed Zulu", 1, 2, 3));

  // The same name again: refused on row 25, blinking light red on cyan.
  screen.Type("aAnn Archer");
  screen.Press("Enter");
  screen.Type("111111s");
  ASSERT_TRUE(screen.WaitForText(1, 25, "Name already in file... Press any Key..."))
      << screen.Screen();
  EXPECT_EQ(screen.Attr(1, 25), kBlinkLightRedOnCyan);
  EXPECT_EQ(Data(), kAnn + kBob + RecordBytes("Zed Zulu", 1, 2, 3));
  screen.Type("x");
  ASSERT_TRUE(screen.WaitForText(1, 12, "Ann Archer")) << screen.Screen();
  ASSERT_TRUE(screen.WaitForText(1, 25, std::string(40, ' ')));
  EXPECT_EQ(screen.Text(60, 12, 3), "1  ");

  // Delete record 1: the last record moves into its place.
  screen.Type("d");
  ASSERT_TRUE(WaitForData(RecordBytes("Zed Zulu", 1, 2, 3) + kBob));
  // Add, then Abort: the row no longer shows the deleted record but the
  // file's record before the position, Bob, record 2.
  screen.Type("aSomeone");
  screen.Press("Enter");
  screen.Type("010101a");
  ASSERT_TRUE(screen.WaitForText(1, 12, "Bob Two    ")) << screen.Screen();
  EXPECT_EQ(screen.Text(60, 12, 3), "2  ");
  screen.Type("n");
  ASSERT_TRUE(screen.WaitForText(1, 23, "No More Name..... Press Any Key...")) << screen.Screen();
  screen.Type("xp");
  ASSERT_TRUE(screen.WaitForText(1, 12, "Zed Zulu ")) << screen.Screen();
  EXPECT_EQ(screen.Text(60, 12, 3), "1  ");

  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
  EXPECT_EQ(Data(), RecordBytes("Zed Zulu", 1, 2, 3) + kBob);
}

// Two editors on one file: each shows what the file holds when a key is
// pressed, and neither writes over or removes a record that is no longer
// the one on its screen.
TEST_F(EditorTmuxTest, TwoEditorsNeverWriteFromAStaleView) {
  dir_.WriteFile("Natal-K.Dat", kAnn + kBob + kZed);
  TmuxScreen one(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen);
  TmuxScreen two(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen);
  ASSERT_TRUE(one.WaitForText(60, 12, "1  ")) << one.Screen();
  ASSERT_TRUE(two.WaitForText(60, 12, "1  ")) << two.Screen();

  // One shows Bob; two deletes him (Zed takes his slot); one's Delete
  // removes nothing and shows Zed, the record now in that slot.
  one.Type("n");
  ASSERT_TRUE(one.WaitForText(1, 12, "Bob Two ")) << one.Screen();
  two.Type("n");
  ASSERT_TRUE(two.WaitForText(1, 12, "Bob Two ")) << two.Screen();
  two.Type("d");
  ASSERT_TRUE(WaitForData(kAnn + kZed));
  one.Type("d");
  ASSERT_TRUE(one.WaitForText(1, 23, kRecordChanged)) << one.Screen();
  EXPECT_EQ(one.Attr(1, 23), kBlinkLightRedOnCyan);
  EXPECT_EQ(one.Text(1, 12, 9), "Zed Zulu ");
  EXPECT_EQ(one.Text(60, 12, 3), "2  ");
  EXPECT_EQ(Data(), kAnn + kZed);

  // One goes back to Ann; two cuts Zed off; one's Next finds no record 2.
  one.Type("xf");
  ASSERT_TRUE(one.WaitForText(1, 12, "Ann Archer")) << one.Screen();
  EXPECT_EQ(one.Row(23), std::string(80, ' '));
  two.Type("l");
  ASSERT_TRUE(two.WaitForText(1, 12, "Zed Zulu ")) << two.Screen();
  two.Type("d");
  ASSERT_TRUE(WaitForData(kAnn));
  one.Type("n");
  ASSERT_TRUE(one.WaitForText(1, 23, "No More Name..... Press Any Key...")) << one.Screen();
  one.Type("x");

  // Two adds Cy, one sees the append; two deletes Cy while one edits him:
  // the save writes nothing and one shows the file's last record.
  two.Type("aCy New");
  two.Press("Enter");
  two.Type("040506s");
  // The bytes behind the new name are those of the record the name search
  // read last, Ann's.
  std::string with_cy = kAnn + kAnn;
  with_cy.replace(39, 7,
                  "\x06"
                  "Cy New");
  with_cy.replace(75, 3, "\x04\x05\x06");
  ASSERT_TRUE(WaitForData(with_cy)) << ::testing::PrintToString(Data());
  one.Type("n");
  ASSERT_TRUE(one.WaitForText(1, 12, "Cy New ")) << one.Screen();
  one.Type("e");
  ASSERT_TRUE(one.WaitForText(1, 17, "New User Name :")) << one.Screen();
  two.Type("d");
  ASSERT_TRUE(WaitForData(kAnn));
  one.Press("Enter");
  one.Type("050505s");
  ASSERT_TRUE(one.WaitForText(1, 23, kRecordChanged)) << one.Screen();
  EXPECT_EQ(one.Text(1, 12, 11), "Ann Archer ");
  EXPECT_EQ(one.Text(60, 12, 3), "1  ");
  EXPECT_EQ(Data(), kAnn);

  one.Type("xq");
  two.Type("q");
  EXPECT_EQ(one.WaitForExit(), 0) << one.Screen();
  EXPECT_EQ(two.WaitForExit(), 0) << two.Screen();
  EXPECT_EQ(Data(), kAnn);
}

// A terminal smaller than the editor's 80 x 25 (the message row 25 would
// not be seen): one line says so, keys typed meanwhile wait, and the whole
// screen comes back as soon as the terminal is large enough.
TEST_F(EditorTmuxTest, SmallTerminalSaysSoKeepsTheKeysAndRedrawsOnResize) {
  dir_.WriteFile("Natal-K.Dat", kAnn + kBob);
  TmuxScreen screen(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen, {60, 20});
  ASSERT_TRUE(screen.WaitForText(1, 1, "Natal-E needs an 80x25 terminal; this one is 60x20."))
      << screen.Screen();
  screen.Resize({80, 24});
  ASSERT_TRUE(screen.WaitForText(1, 1, "Natal-E needs an 80x25 terminal; this one is 80x24. "))
      << screen.Screen();
  for (int y = 2; y <= 24; ++y) ASSERT_EQ(screen.Row(y), std::string(80, ' ')) << y;

  screen.Type("aZed Zulu");
  screen.Press("Enter");
  screen.Type("010203s");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Data(), kAnn + kBob);  // nothing acted on unseen

  screen.Resize({80, 25});
  ASSERT_TRUE(screen.WaitForText(60, 12, "3  ")) << screen.Screen();
  EXPECT_EQ(screen.Text(1, 2, 24), "   Wickwell Editor  v4.0");
  EXPECT_EQ(screen.Text(1, 12, 9), "Zed Zulu ");
  EXPECT_EQ(screen.Text(1, 24, 12), "   A)dd    E");
  EXPECT_EQ(screen.Attr(1, 25), kWhiteOnBlue);
  EXPECT_EQ(Data(), kAnn + kBob + kZed);

  // Made small again, Ctrl-C still ends the editor and restores the terminal.
  screen.Resize({80, 24});
  ASSERT_TRUE(screen.WaitForText(1, 1, "Natal-E needs an 80x25 terminal; this one is 80x24."))
      << screen.Screen();
  screen.Type("n");
  screen.Press("C-c");
  ASSERT_EQ(screen.WaitForExit(), 255) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo");
  EXPECT_EQ(Data(), kAnn + kBob + kZed);
}

// Standard output to a file, the keyboard still the terminal: keys act as
// they are pressed, not after Enter.
TEST_F(EditorTmuxTest, KeysAreReadOneByOneWithStandardOutputRedirected) {
  dir_.WriteFile("Natal-K.Dat", kAnn + kBob);
  TmuxScreen screen(dir_.path(), ShellQuote(program_) + " > screen.out", ExitReport::kOnScreen);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  screen.Type("nd");
  ASSERT_TRUE(WaitForData(kAnn)) << screen.Screen();
  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo");
  // Not echoed by the terminal either: the pane shows only the shell's lines.
  EXPECT_EQ(screen.Row(1).substr(0, 5), "EXIT=") << screen.Screen();
}

// A function or arrow key reaches the editor as 0 and a scan code, and
// several scan codes are command letters (F10 'D', F7 'A', PgDn 'Q', Down
// 'P', Del 'S'): none of them is a command.
TEST_F(EditorTmuxTest, FunctionAndArrowKeysAreNoCommands) {
  dir_.WriteFile("Natal-K.Dat", kAnn + kBob);
  TmuxScreen screen(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(60, 12, "1  ")) << screen.Screen();
  for (const char* key :
       {"F10", "F7", "NPage", "DC", "Home", "End", "Left", "Right", "Up", "PPage", "IC", "F1"}) {
    screen.Press(key);
  }
  // N after them still moves on from record 1, so nothing opened a form
  // or moved; Down at the last record, then N, finds no next record.
  screen.Type("n");
  ASSERT_TRUE(screen.WaitForText(1, 12, "Bob Two")) << screen.Screen();
  EXPECT_EQ(screen.Text(60, 12, 3), "2  ");
  screen.Press("Down");
  screen.Type("n");
  ASSERT_TRUE(screen.WaitForText(1, 23, "No More Name..... Press Any Key...")) << screen.Screen();
  screen.Type("x");
  screen.Press("NPage");
  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
  EXPECT_EQ(Data(), kAnn + kBob);
}

TEST_F(EditorTmuxTest, MissingFileGivesMessageEmptyLineAndExitOne) {
  TmuxScreen screen(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen);
  ASSERT_EQ(screen.WaitForExit(), 1) << screen.Screen();
  EXPECT_EQ(screen.Row(1).substr(0, 27), "File Natal-k.dat not found ");
  EXPECT_EQ(screen.Row(2), std::string(80, ' '));
  // Standard error is this terminal: the line that says where the file was
  // looked for comes after the message, once.
  const std::string told = dir_.path() + "/Natal-K.Dat does not exist: the first door run ";
  EXPECT_EQ(screen.Row(3).substr(0, told.size()), told.substr(0, 80)) << screen.Screen();
  EXPECT_GT(screen.exit_row(), 3);
  EXPECT_FALSE(dir_.Exists("Natal-k.dat"));
  EXPECT_FALSE(dir_.Exists("Natal-K.Dat"));
}

TEST_F(EditorTmuxTest, CtrlCEndsWith255AndRestoresTheTerminal) {
  dir_.WriteFile("Natal-K.Dat", kAnn);
  TmuxScreen screen(dir_.path(), ShellQuote(program_), ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(1, 12, "Ann Archer")) << screen.Screen();
  screen.Press("C-c");
  ASSERT_EQ(screen.WaitForExit(), 255) << screen.Screen();
  // The alternate screen is gone and the line discipline is back.
  EXPECT_EQ(screen.Screen().find("Wickwell"), std::string::npos) << screen.Screen();
  ASSERT_TRUE(screen.WaitFor([&](const TmuxScreen& s) {
    return s.Row(screen.exit_row() + 1).rfind("isig icanon", 0) == 0;
  })) << screen.Screen();
  EXPECT_NE(screen.Row(screen.exit_row() + 1).find("echo"), std::string::npos);
  EXPECT_EQ(Data(), kAnn);
}

}  // namespace
}  // namespace natal::testing

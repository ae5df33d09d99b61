// The terminal console in a real terminal emulator (tmux): the model's rows
// drawn with their glyphs and colours, keys decoded, the terminal restored
// at the end on every path out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/support/fakes.h"
#include "tests/support/tmux_screen.h"

namespace natal::testing {
namespace {

class ConsoleTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("NATAL_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "NATAL_BUILD_DIR is not set";
    if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
    probe_ = std::string(build) + "/console_probe";
  }
  ScopedTempDir dir_;
  std::string probe_;
};

TEST_F(ConsoleTmuxTest, DrawsGlyphsAndColoursDecodesKeysAndRestores) {
  TmuxScreen screen(dir_.path(), probe_ + " normal", ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  EXPECT_EQ(screen.Attr(1, 1), 0x1F);
  EXPECT_EQ(screen.Attr(80, 1), 0x1F);  // cleared to the end of the row in white on blue
  EXPECT_EQ(screen.Text(1, 2, 5), "Blink");
  EXPECT_EQ(screen.Attr(1, 2), 0xBE);
  // Control bytes are glyphs: nothing reached the terminal as a command.
  EXPECT_EQ(screen.Text(1, 3, 5), "☺←▓═ ");  // the BEL after them rang
  EXPECT_EQ(screen.Attr(2, 3), 0x04);
  EXPECT_EQ(screen.Text(80, 25, 1), "#");  // the bottom-right cell, no scroll
  EXPECT_EQ(screen.Attr(80, 25), 0x2F);
  EXPECT_EQ(screen.Text(1, 1, 5), "Hello");

  screen.Press("Up");
  screen.Press("F1");
  screen.Press("BSpace");
  screen.Type("x");
  ASSERT_TRUE(screen.WaitForText(1, 5, "key=0 key=72 key=0 key=59 key=8 key=120"))
      << screen.Screen();
  screen.Press("Escape");
  ASSERT_TRUE(screen.WaitForText(41, 5, "key=27")) << screen.Screen();
  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo");
}

TEST_F(ConsoleTmuxTest, FullScreenLeavesTheAlternateScreen) {
  TmuxScreen screen(dir_.path(), "echo shell-line; " + probe_ + " full", ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
  EXPECT_EQ(screen.Text(1, 1, 10), "shell-line");  // the shell's screen is back
  EXPECT_EQ(screen.Screen().find("Hello"), std::string::npos) << screen.Screen();
}

TEST_F(ConsoleTmuxTest, CtrlCIsBreakWithExitCode255AndARestoredTerminal) {
  TmuxScreen screen(dir_.path(), probe_ + " full", ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  screen.Press("C-c");
  EXPECT_EQ(screen.WaitForExit(), 255) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo");
}

TEST_F(ConsoleTmuxTest, KilledBySignalStillRestoresTheTerminal) {
  TmuxScreen screen(dir_.path(), probe_ + " full </dev/tty & echo $! > probe.pid; wait $!",
                    ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  const std::string pid = dir_.ReadFile("probe.pid");
  ASSERT_EQ(kill(static_cast<pid_t>(std::stol(pid)), SIGTERM), 0) << pid;
  EXPECT_EQ(screen.WaitForExit(), 128 + 15) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo") << screen.Screen();
}

TEST_F(ConsoleTmuxTest, SwitchToStandardOutputStreamsWhereTheCursorIs) {
  TmuxScreen screen(dir_.path(), probe_ + " switch", ExitReport::kOnScreen);
  ASSERT_TRUE(screen.WaitForText(1, 10, "Row ten")) << screen.Screen();
  EXPECT_EQ(screen.Text(1, 24, 3), "Ann");  // drawn at the switch
  EXPECT_EQ(screen.Attr(1, 24), 0x1F);
  // The door's colour passed; the text's own ESC shown, so no title is set.
  EXPECT_EQ(screen.Text(1, 1, 13), "Welcome←]2;x ");
  EXPECT_EQ(screen.Attr(1, 1), 0x0A);
  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
}

TEST_F(ConsoleTmuxTest, ClosedStandardInputIsAMissingKeyboard) {
  TmuxScreen screen(dir_.path(), probe_ + " normal < /dev/null", ExitReport::kOnScreen);
  EXPECT_EQ(screen.WaitForExit(), 255) << screen.Screen();
  EXPECT_NE(screen.Screen().find("console_probe: no local keyboard (standard input is closed)"),
            std::string::npos)
      << screen.Screen();
}

}  // namespace
}  // namespace natal::testing

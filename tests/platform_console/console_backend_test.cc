#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/palette.h"
#include "platform/program_exit.h"
#include "platform/terminal_painter.h"
#include "tests/support/console_reading.h"

namespace natal {
namespace {

using testing::RowText;

// A pipe standing in for standard output; everything written is read back.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(pipe(fds_), 0);
    // Take() reads until nothing is left. The write end is still open then, so a blocking read
    // would wait forever instead of returning.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int write_fd() const { return fds_[1]; }
  // Leaves the pipe without a reader, so later writes to it fail. The slot gets a new descriptor
  // because the destructor closes it again.
  void CloseReadEnd() {
    close(fds_[0]);
    fds_[0] = open("/dev/null", O_RDONLY);
  }
  std::string Take() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) all.append(buffer, n);
    return all;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(StreamConsoleTest, TextGoesOutAsUtf8AndPositioningOnlyChangesTheModel) {
  Pipe out;
  Console console(MakeStreamBackend(-1, out.write_fd()));
  EXPECT_EQ(console.kind(), ConsoleKind::kStream);
  console.SetWindow(1, 2, 80, 24);
  console.GotoXY(5, 5);
  console.ClrScr();
  console.FillWindow(0xB2, 0);
  console.Write("Name\x1b[2J\t\x01\xae\a\b");
  console.WriteLine("!");
  EXPECT_EQ(out.Take(), "Name←[2J○☺«\a\b!\r\n");
  EXPECT_EQ(RowText(console.model(), 2).substr(0, 4), "Name");
  // Before the switch a control sequence is text like any other.
  console.WriteWithControlSequence("\x1b[0;1;37;40m", "");
  EXPECT_EQ(out.Take(), "←[0;1;37;40m");
  console.SwitchToStandardOutput();
  console.WriteWithControlSequence("\x1b[0;1;37;40m", "");
  console.Write("Ann\x1b]0;owned\a");
  console.GotoXY(1, 9);
  console.Flush();
  EXPECT_EQ(out.Take(), "\x1b[0;1;37;40mAnn←]0;owned\a");
}

// After the switch the local copy is gathered: written when the program
// waits (Present, Flush) or once 4096 bytes wait, in order with what goes
// at once, and before a line for standard error.
TEST(StreamConsoleTest, LocalCopyIsGatheredUntilTheWait) {
  Pipe out;
  Pipe err;
  Console console(MakeStreamBackend(-1, out.write_fd(), err.write_fd()));
  console.SwitchToStandardOutput();
  console.Write("Happy ");
  console.Write("Birthday");
  EXPECT_EQ(out.Take(), "");
  console.Present();
  EXPECT_EQ(out.Take(), "Happy Birthday");
  console.Write("a");
  console.TellSysop("why");
  EXPECT_EQ(out.Take(), "a");
  EXPECT_EQ(err.Take(), "why\n");
  for (int i = 0; i < 100; ++i) console.Write(std::string(70, 'g'));
  const std::string early = out.Take();
  EXPECT_GE(early.size(), 4096u);
  EXPECT_LT(early.size(), 7000u);
  console.Flush();
  EXPECT_EQ(early.size() + out.Take().size(), 7000u);
}

TEST(StreamConsoleTest, ReportErrorGoesIntoTheStream) {
  Pipe out;
  Console console(MakeStreamBackend(-1, out.write_fd()));
  console.ReportError("Runtime error 002: file not found: /x");
  EXPECT_EQ(out.Take(), "Runtime error 002: file not found: /x\r\n");
}

TEST(StreamConsoleTest, ReportErrorAlsoReachesTheErrorStreamOnce) {
  Pipe out, err;
  {
    Console console(MakeStreamBackend(-1, out.write_fd(), err.write_fd()));
    console.Write("Welcome");
    console.ReportError("Error occured");
  }
  // The error follows the text on the same line, and standard output gets CR LF where the error
  // stream gets a bare LF.
  EXPECT_EQ(out.Take(), "WelcomeError occured\r\n");
  EXPECT_EQ(err.Take(), "Error occured\n");
  // Standard output and standard error on one file: the line shows once.
  const int same = dup(out.write_fd());
  {
    Console console(MakeStreamBackend(-1, out.write_fd(), same));
    console.ReportError("Runtime error 002: file not found: /x");
  }
  close(same);
  EXPECT_EQ(out.Take(), "Runtime error 002: file not found: /x\r\n");
}

TEST(StreamConsoleTest, AFailedWriteIsARunTimeErrorOnce) {
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test process; ignored,
  // it leaves write() to fail with an error.
  signal(SIGPIPE, SIG_IGN);
  Pipe out;
  out.CloseReadEnd();
  Pipe err;
  Console console(MakeStreamBackend(-1, out.write_fd(), err.write_fd()));
  EXPECT_THROW(console.Write("x"), RunTimeError);
  // Reporting the failure uses the same dead output, so it must not throw a second time.
  EXPECT_NO_THROW(console.ReportError("Runtime error 160: device write fault"));
  // Standard output is gone, so standard error is where the sysop sees it.
  EXPECT_EQ(err.Take(), "Runtime error 160: device write fault\n");
}

TEST(NoneConsoleTest, ShowsNothingAndReportsErrorsOnItsErrorStream) {
  Pipe err;
  Console console(MakeNoneBackend(err.write_fd()));
  console.Write("hello");
  console.SwitchToStandardOutput();
  console.Write("more");
  console.ReportError("Natal-E: no local keyboard (standard input is closed)");
  EXPECT_EQ(err.Take(), "Natal-E: no local keyboard (standard input is closed)\n");
}

TEST(TerminalPainterTest, FirstFrameClearsThenOnlyChangesAreDrawn) {
  ConsoleModel model;
  TerminalPainter painter;
  std::string first = painter.Frame(model, 80, 25);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(first.rfind("\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;37;40m ", 0), 0u) << first;
  EXPECT_NE(first.find("\x1b[1;1H\x1b[?25h"), std::string::npos);

  model.SetTextAttr(attr::kWhiteOnBlue);
  model.GotoXY(10, 24);
  // The literal is split because a hex escape takes every hex digit that follows: "\x1bA" would be
  // read as one number.
  model.Write(
      "\x1b"
      "A");
  model.SetTextAttr(attr::kBlinkYellowOnCyan);
  model.Write("B");
  model.SetTextAttr(0x3E);
  model.Write("C");
  // The four changed cells are columns 10 to 13 of row 24, which leaves the cursor at 14. 0x3E is
  // the yellow on cyan of the cell before without the blink bit 0x80, so 25 (blink off) is enough.
  EXPECT_EQ(painter.Frame(model, 80, 25),
            "\x1b[?25l"
            "\x1b[24;10H\x1b[97;44m←A"  // one cursor move for the run; white is bright 97
            "\x1b[93;46;5mB"            // yellow on cyan, blinking
            "\x1b[25mC"                 // only blink changes
            "\x1b[24;14H\x1b[?25h");
  // Nothing changed: only the cursor.
  EXPECT_EQ(painter.Frame(model, 80, 25), "\x1b[?25l\x1b[24;14H\x1b[?25h");
}

TEST(TerminalPainterTest, PaletteAndClipping) {
  // PC colours have blue as 1 and red as 4, ANSI the reverse. So 1 and 4 change places, and 6 (red
  // 4 + green 2) becomes 1 + 2 = 3.
  EXPECT_EQ(AnsiColour(1), 4);  // blue
  EXPECT_EQ(AnsiColour(4), 1);  // red
  EXPECT_EQ(AnsiColour(6), 3);  // brown shows as yellow
  ConsoleModel model;
  // Puts a letter in the screen's last cell only, which a 40 by 10 terminal can't show and an 80
  // by 25 one must.
  model.SetWindow(80, 25, 80, 25);
  model.FillWindow('z', 0x04);
  model.SetTextAttr(0x04);
  TerminalPainter painter;
  const std::string small = painter.Frame(model, 40, 10);
  EXPECT_EQ(small.find('z'), std::string::npos);
  EXPECT_EQ(small.find("\x1b[11;1H"), std::string::npos);
  const std::string full = painter.Frame(model, 80, 25);  // new size: all again
  EXPECT_NE(full.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(full.find("\x1b[31mz"), std::string::npos);
}

// The door's bar (rows 24 and 25) on a terminal of fewer rows: on its last
// two, the rows between left out; with 25 rows or more, every row in place.
TEST(TerminalPainterTest, BottomRowsKeepToTheTerminalsLastTwo) {
  ConsoleModel model;
  // Marks each row with its own letter in column 1: row 1 is a, 21 is u, 25 is y.
  for (int y : {1, 21, 22, 23, 24, 25}) {
    model.SetWindow(1, y, 1, y);
    model.FillWindow(static_cast<std::uint8_t>('a' + y - 1), 0x07);
  }
  // Back to the full window, since GotoXY(1, 25) would be ignored inside the one-cell window left
  // by the loop.
  model.SetWindow(1, 1, 80, 25);
  model.GotoXY(1, 25);
  // With 24 rows, model rows 24 and 25 (x and y) land on 23 and 24, and row 23 (w) is left out;
  // with 23 rows v goes as well. The cursor follows its row.
  struct Case {
    int rows;
    const char* drawn;  // "ROW:letter" in drawing order
    int cursor_row;
  } cases[] = {
      {24, "1:a 21:u 22:v 23:x 24:y", 24},
      {23, "1:a 21:u 22:x 23:y", 23},
      {25, "1:a 21:u 22:v 23:w 24:x 25:y", 25},
      {30, "1:a 21:u 22:v 23:w 24:x 25:y", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TerminalPainter painter(/*keep_bottom_rows=*/true);
    const std::string frame = painter.Frame(model, 80, c.rows);
    std::string drawn;
    for (int row = 1; row <= c.rows; ++row) {
      const std::string move = "\x1b[" + std::to_string(row) + ";1H";
      const std::size_t at = frame.find(move);
      // A move that ends the frame has no glyph after it to read.
      if (at == std::string::npos || at + move.size() >= frame.size()) continue;
      std::size_t glyph = at + move.size();
      while (frame[glyph] == '\x1b') glyph = frame.find('m', glyph) + 1;  // colours
      if (frame[glyph] < 'a' || frame[glyph] > 'y') continue;
      if (!drawn.empty()) drawn += ' ';
      drawn += std::to_string(row) + ":" + frame[glyph];
    }
    EXPECT_EQ(drawn, c.drawn) << frame;
    EXPECT_TRUE(frame.ends_with("\x1b[" + std::to_string(c.cursor_row) + ";1H\x1b[?25h"));
  }
}

TEST(TerminalBackendTest, DrawsOnlyChangedFramesAndRestoresAtTheEnd) {
  Pipe out;
  std::string all;
  {
    // Full screen enters the alternate screen (1049) and turns line wrap off (7) on construction;
    // the destructor undoes both.
    Console console(MakeTerminalBackend(-1, out.write_fd(), /*full_screen=*/true, "Test"));
    all = out.Take();
    EXPECT_EQ(all, "\x1b[?1049h\x1b[?7l");
    console.Present();
    EXPECT_EQ(out.Take(), "");  // nothing drawn yet, nothing to draw
    console.Write("Hi\a");
    console.Present();
    const std::string frame = out.Take();
    EXPECT_NE(frame.find("Hi"), std::string::npos);
    EXPECT_EQ(frame.back(), '\a');
    // The bell was taken with the last frame, so an unchanged model sends nothing, not even the
    // bell again.
    console.Present();
    EXPECT_EQ(out.Take(), "");
    console.ReportError("Natal-E: no local keyboard (standard input is closed)");
    EXPECT_NE(out.Take().find("Natal-E:"), std::string::npos);  // drawn at once
  }
  // After the alternate screen is left, the error line stays for the sysop.
  EXPECT_EQ(out.Take(),
            "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"
            "Natal-E: no local keyboard (standard input is closed)\r\n");
}

TEST(TerminalBackendTest, SwitchDrawsThenStreamsAndMovesTheCursor) {
  Pipe out;
  Console console(MakeTerminalBackend(-1, out.write_fd(), /*full_screen=*/false, "Test"));
  EXPECT_EQ(out.Take(), "\x1b[?7l");
  console.SetWindow(1, 24, 80, 25);
  console.SetTextAttr(attr::kWhiteOnBlue);
  console.Write("Ann");
  console.ClrEol();
  console.SetWindow(1, 1, 80, 25);
  console.GotoXY(1, 1);
  console.SwitchToStandardOutput();
  const std::string frame = out.Take();
  EXPECT_NE(frame.find("\x1b[24;1H\x1b[97;44mAnn"), std::string::npos) << frame;
  // The switch draws the pending frame without a Present(). The cursor is placed twice, by the
  // frame's end and by the switch, then wrap comes back on and colours are reset for the text that
  // follows.
  const std::string_view tail = "\x1b[1;1H\x1b[?25h\x1b[1;1H\x1b[?7h\x1b[0m";
  EXPECT_TRUE(std::string_view(frame).ends_with(tail)) << frame;
  console.WriteWithControlSequence("\x1b[0;1;32;40m", "");
  console.Write("Hello\x1b\r\n");
  // After the switch, cursor moves are sent as they happen. The new window homes the cursor to row
  // 10, column 1; GotoXY(3, 2) inside it is then row 11, column 3.
  console.SetWindow(1, 10, 39, 25);
  console.GotoXY(3, 2);
  console.Write("\a");
  console.Present();  // the bell went out with the text, not again
  EXPECT_EQ(out.Take(), "\x1b[0;1;32;40mHello←\r\n\x1b[10;1H\x1b[11;3H\a");
}

}  // namespace
}  // namespace natal

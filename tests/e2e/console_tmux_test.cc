// The terminal console in a real terminal emulator (tmux): the model's rows
// drawn with their glyphs and colours, keys decoded, the terminal restored
// at the end on every path out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fakes.h"

namespace natal::testing {
namespace {

// Runs argv; its standard output, and the exit code in `status`.
std::string RunProgram(const std::vector<std::string>& argv, int* status = nullptr) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

struct ScreenCell {
  std::string glyph = " ";
  std::uint8_t attr = 0x07;  // the PC attribute the cell's SGR colours stand for
};

// capture-pane -p -e output as rows of cells with PC attributes.
std::vector<std::vector<ScreenCell>> ParseCapture(std::string_view text) {
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour to PC colour
  std::vector<std::vector<ScreenCell>> rows(1);
  int fg = 7, bg = 0;
  bool blink = false, bright = false;
  auto apply = [&](int code) {
    if (code == 0) fg = 7, bg = 0, blink = false, bright = false;
    if (code == 1) bright = true;  // the door's sequences give intensity this way
    if (code == 22) bright = false;
    if (code == 5) blink = true;
    if (code == 25) blink = false;
    if (code >= 30 && code <= 37) fg = kPc[code - 30];
    if (code == 39) fg = 7;
    if (code >= 90 && code <= 97) fg = kPc[code - 90] + 8;
    if (code >= 40 && code <= 47) bg = kPc[code - 40];
    if (code == 49) bg = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        const std::string params(text.substr(i + 2, end - i - 2));
        if (params.empty()) apply(0);
        for (std::size_t start = 0; start < params.size();) {
          std::size_t semi = params.find(';', start);
          if (semi == std::string::npos) semi = params.size();
          apply(std::atoi(params.substr(start, semi - start).c_str()));
          start = semi + 1;
        }
      }
      i = end + 1;
    } else {
      const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ScreenCell cell;
      cell.glyph = std::string(text.substr(i, length));
      cell.attr = static_cast<std::uint8_t>((blink ? 0x80 : 0) | (bg << 4) | fg | (bright ? 8 : 0));
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

// The probe in a detached 80 x 25 tmux session on a server of its own. When
// the command ends the shell writes "EXIT=<code>" and, on the next row,
// which of isig, icanon and echo the terminal has again.
class ProbeScreen {
 public:
  ProbeScreen(const std::string& directory, const std::string& command) {
    static std::atomic<int> counter{0};
    socket_ = "natal-console-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const std::string shell = "cd '" + directory + "' && " + command +
                              "; echo EXIT=$?; stty -a | tr ' ;' '\\n\\n' | "
                              "grep -x -e isig -e icanon -e echo | tr '\\n' ' '; sleep 30";
    Tmux({"new-session", "-d", "-x", "80", "-y", "25", "env", "LC_ALL=C.UTF-8", "sh", "-c", shell});
  }
  ~ProbeScreen() { Tmux({"kill-server"}); }
  ProbeScreen(const ProbeScreen&) = delete;
  ProbeScreen& operator=(const ProbeScreen&) = delete;

  void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }
  void Press(const std::string& key) { Tmux({"send-keys", key}); }
  void Capture() {
    rows_ = ParseCapture(Tmux({"capture-pane", "-p", "-e", "-N"}));
    rows_.resize(25);
    for (auto& row : rows_) row.resize(80);
  }
  std::string Text(int x, int y, int length) const {
    std::string text;
    for (int i = 0; i < length && x - 1 + i < 80; ++i) text += rows_[y - 1][x - 1 + i].glyph;
    return text;
  }
  std::string Row(int y) const { return y >= 1 && y <= 25 ? Text(1, y, 80) : ""; }
  std::uint8_t Attr(int x, int y) const { return rows_[y - 1][x - 1].attr; }
  std::string Screen() const {
    std::string all;
    for (int y = 1; y <= 25; ++y) all += Row(y) + "\n";
    return all;
  }
  bool WaitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      Capture();
      if (ready()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  bool WaitForText(int x, int y, const std::string& text) {
    std::size_t length = 0;
    for (unsigned char c : text) length += (c & 0xC0) != 0x80;
    return WaitFor([&] { return Text(x, y, static_cast<int>(length)) == text; });
  }
  // The probe's exit code, or -1 if it did not end.
  int WaitForExit() {
    int code = -1;
    WaitFor([&] {
      for (int y = 1; y <= 25; ++y) {
        const std::string row = Row(y);
        const std::size_t at = row.find("EXIT=");
        if (at == std::string::npos) continue;
        code = std::atoi(row.c_str() + at + 5);
        modes_ = Row(y + 1);
        return modes_.find_first_not_of(' ') != std::string::npos;
      }
      return false;
    });
    return code;
  }
  // The terminal modes after the end: "isig icanon echo" when restored.
  std::string modes() const { return modes_.substr(0, 16); }

 private:
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "LC_ALL=C.UTF-8", "tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProgram(args);
  }
  std::string socket_;
  std::vector<std::vector<ScreenCell>> rows_;
  std::string modes_;
};

class ConsoleTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("NATAL_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "NATAL_BUILD_DIR is not set";
    int status = 0;
    RunProgram({"sh", "-c", "command -v tmux >/dev/null"}, &status);
    if (status != 0) GTEST_SKIP() << "tmux is not installed";
    probe_ = std::string(build) + "/console_probe";
  }
  ScopedTempDir dir_;
  std::string probe_;
};

TEST_F(ConsoleTmuxTest, DrawsGlyphsAndColoursDecodesKeysAndRestores) {
  ProbeScreen screen(dir_.path(), probe_ + " normal");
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
  ProbeScreen screen(dir_.path(), "echo shell-line; " + probe_ + " full");
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  screen.Type("q");
  EXPECT_EQ(screen.WaitForExit(), 0) << screen.Screen();
  EXPECT_EQ(screen.Text(1, 1, 10), "shell-line");  // the shell's screen is back
  EXPECT_EQ(screen.Screen().find("Hello"), std::string::npos) << screen.Screen();
}

TEST_F(ConsoleTmuxTest, CtrlCIsBreakWithExitCode255AndARestoredTerminal) {
  ProbeScreen screen(dir_.path(), probe_ + " full");
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  screen.Press("C-c");
  EXPECT_EQ(screen.WaitForExit(), 255) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo");
}

TEST_F(ConsoleTmuxTest, KilledBySignalStillRestoresTheTerminal) {
  ProbeScreen screen(dir_.path(), probe_ + " full </dev/tty & echo $! > probe.pid; wait $!");
  ASSERT_TRUE(screen.WaitForText(1, 1, "Hello")) << screen.Screen();
  const std::string pid = dir_.ReadFile("probe.pid");
  RunProgram({"sh", "-c", "kill -TERM " + pid});
  EXPECT_EQ(screen.WaitForExit(), 128 + 15) << screen.Screen();
  EXPECT_EQ(screen.modes(), "isig icanon echo") << screen.Screen();
}

TEST_F(ConsoleTmuxTest, SwitchToStandardOutputStreamsWhereTheCursorIs) {
  ProbeScreen screen(dir_.path(), probe_ + " switch");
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
  ProbeScreen screen(dir_.path(), probe_ + " normal < /dev/null");
  EXPECT_EQ(screen.WaitForExit(), 255) << screen.Screen();
  EXPECT_NE(screen.Screen().find("console_probe: no local keyboard (standard input is closed)"),
            std::string::npos)
      << screen.Screen();
}

}  // namespace
}  // namespace natal::testing

// A program under a real terminal emulator: a detached tmux session of
// 80 x 25 on a server of its own (its own socket, so tests run in
// parallel), keys sent with send-keys, the screen read back with
// capture-pane as text and PC attributes. Every wait is bounded.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace natal::testing::pc_tmux {

// One screen cell as tmux shows it: the glyph (UTF-8) and the PC attribute
// that its SGR colours stand for.
struct PcCell {
  std::string glyph = " ";
  std::uint8_t attr = 0x07;
};

// Runs argv, returns its standard output; `status` receives the exit code.
inline std::string RunProgram(const std::vector<std::string>& argv, int* status = nullptr) {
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

// capture-pane -p -e -N output to rows of cells. The SGR codes are those a
// PC-palette program produces: 30-37/90-97, 40-47/100-107, 5 blink, 0 reset.
inline std::vector<std::vector<PcCell>> ParseCapture(std::string_view text) {
  // ANSI colour index to PC colour.
  static constexpr std::uint8_t kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<PcCell>> rows(1);
  int fg = 7, bg = 0;
  bool blink = false;
  auto apply = [&](int code) {
    if (code == 0)
      fg = 7, bg = 0, blink = false;
    else if (code == 5)
      blink = true;
    else if (code == 25)
      blink = false;
    else if (code >= 30 && code <= 37)
      fg = kPc[code - 30];
    else if (code == 39)
      fg = 7;
    else if (code >= 90 && code <= 97)
      fg = kPc[code - 90] + 8;
    else if (code >= 40 && code <= 47)
      bg = kPc[code - 40];
    else if (code == 49)
      bg = 0;
    else if (code >= 100 && code <= 107)
      bg = kPc[code - 100];
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        const std::string params(text.substr(i + 2, end - i - 2));
        if (params.empty()) apply(0);
        std::size_t start = 0;
        while (start <= params.size() && !params.empty()) {
          const std::size_t semi = params.find(';', start);
          apply(std::atoi(params.substr(start, semi - start).c_str()));
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      }
      i = end + 1;
    } else {
      std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      PcCell cell;
      cell.glyph = std::string(text.substr(i, length));
      cell.attr = static_cast<std::uint8_t>((blink ? 0x80 : 0) | (bg << 4) | fg);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

class PcTmuxScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Starts `command` (run by sh) in `directory`. When the command ends,
  // "EXIT=<code>" is written below its output, then the terminal's modes
  // (isig icanon echo when restored), and the shell stays (a dead pane's
  // notice would scroll the rows) until the server is killed.
  PcTmuxScreen(const std::string& directory, const std::string& command) {
    static std::atomic<int> counter{0};
    socket_ = "natal-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    config_ = directory + "/.tmux-" + socket_ + ".conf";
    std::ofstream(config_) << "set -g remain-on-exit on\nset -g status off\n";
    const std::string shell_command =
        "cd '" + directory + "' && " + command +
        "; echo EXIT=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e isig -e icanon -e echo | "
        "tr '\\n' ' '; echo; exec sleep 600";
    Tmux({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows), "env",
          "LC_ALL=C.UTF-8", "sh", "-c", shell_command});
  }
  ~PcTmuxScreen() {
    Tmux({"kill-server"});
    std::remove(config_.c_str());
  }
  PcTmuxScreen(const PcTmuxScreen&) = delete;
  PcTmuxScreen& operator=(const PcTmuxScreen&) = delete;

  // Literal text, each byte as typed.
  void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }
  // A tmux key name: Enter, C-c, ...
  void Press(const std::string& key) { Tmux({"send-keys", key}); }

  void Capture() {
    rows_ = ParseCapture(Tmux({"capture-pane", "-p", "-e", "-N"}));
    rows_.resize(kRows);
    for (auto& row : rows_) row.resize(kColumns);
  }
  // Row y (1-based) as UTF-8 text.
  std::string Row(int y) const {
    std::string text;
    for (const PcCell& cell : rows_[y - 1]) text += cell.glyph;
    return text;
  }
  // `length` cells from column x of row y, as UTF-8.
  std::string Text(int x, int y, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) text += rows_[y - 1][x - 1 + i].glyph;
    return text;
  }
  std::uint8_t Attr(int x, int y) const { return rows_[y - 1][x - 1].attr; }
  std::string Screen() const {
    std::string all;
    for (int y = 1; y <= kRows; ++y) all += Row(y) + "\n";
    return all;
  }

  // Captures until `ready` holds or a few seconds pass; false on time-out.
  bool WaitFor(const std::function<bool(const PcTmuxScreen&)>& ready, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      Capture();
      if (ready(*this)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  bool WaitForText(int x, int y, const std::string& text, int timeout_ms = 5000) {
    return WaitFor(
        [&](const PcTmuxScreen& s) {
          return s.Text(x, y, static_cast<int>(Utf8Length(text))) == text;
        },
        timeout_ms);
  }
  // Waits for the command's end; its exit code, or -1 on time-out.
  int WaitForExit(int timeout_ms = 5000) {
    int code = -1;
    WaitFor(
        [&](const PcTmuxScreen& s) {
          for (int y = 1; y <= kRows; ++y) {
            const std::string row = s.Row(y);
            if (row.rfind("EXIT=", 0) == 0) {
              code = std::atoi(row.c_str() + 5);
              exit_row_ = y;
              return true;
            }
          }
          return false;
        },
        timeout_ms);
    return code;
  }
  // The row of "EXIT=", and the terminal modes on the row after it.
  int exit_row() const { return exit_row_; }

 private:
  static std::size_t Utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  }
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "LC_ALL=C.UTF-8", "tmux", "-L", socket_, "-f", config_});
    return RunProgram(args);
  }

  std::string socket_;
  std::string config_;
  std::vector<std::vector<PcCell>> rows_;
  int exit_row_ = 0;
};

}  // namespace natal::testing::pc_tmux

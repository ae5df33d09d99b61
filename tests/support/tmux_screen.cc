/*
 * Drives a private tmux server by running one tmux command per action and parsing what it prints.
 * Capture turns the pane's text and SGR codes into a grid of 25 rows of 80 cells and keeps it in
 * last_. Row, Text, Attr and Screen read only that copy, so a Capture or one of the waits built on
 * WaitFor has to come first. Those waits capture again and again until their condition holds or
 * the time is up.
 */
#include "tests/support/tmux_screen.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace natal::testing {
namespace {

// Runs argv, returns its standard output; its exit status in `status`.
std::string RunCapture(const std::vector<std::string>& argv, int* status) {
  // Output is read to its end before waitpid, since a child with more to write than the pipe holds
  // would otherwise never exit. The status is 127 when the program can't be run and -1 when it did
  // not exit normally.
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return text;
}

// Applies one SGR sequence to the pen, code by code: "0;1;33" resets it, then sets bold and
// foreground 33. An empty part counts as 0, so the bare ESC[m is a reset as well.
void ApplySgr(const std::string& params, TermCell& pen) {
  std::vector<int> codes;
  std::size_t start = 0;
  while (start <= params.size()) {
    const std::size_t end = params.find(';', start);
    const std::string part =
        params.substr(start, end == std::string::npos ? std::string::npos : end - start);
    codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      pen = TermCell{};
    } else if (code == 1) {
      pen.bold = true;
    } else if (code == 22) {
      pen.bold = false;
    } else if (code == 5) {
      pen.blink = true;
    } else if (code == 25) {
      pen.blink = false;
    } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
      pen.fg = code;
    } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107) || code == 49) {
      pen.bg = code;
    } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      // Without the skip, the 1 of 38;5;1 would be taken for bold.
      i += 2;  // 256-colour forms are not ours; skip them
    }
  }
}

// A stray continuation byte or an invalid lead counts as one byte, so the caller still moves on.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// tmux writes only the colour changes, so the pen runs on from one row to
// the next.
std::vector<TermCell> ParseRow(const std::string& line, TermCell& pen) {
  std::vector<TermCell> row;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // A control sequence ends at its first byte from 0x40 to 0x7E. Only those ending in m change
      // the pen; others are dropped and take no cell.
      std::size_t end = i + 2;
      while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      if (end < line.size() && line[end] == 'm') ApplySgr(line.substr(i + 2, end - i - 2), pen);
      i = end + 1;
      continue;
    }
    const std::size_t length = Utf8Length(static_cast<unsigned char>(line[i]));
    TermCell cell = pen;
    cell.glyph = line.substr(i, length);
    row.push_back(cell);
    i += length;
  }
  // Short rows are filled with blank cells in default colours, longer ones cut, so column indexes
  // up to 79 are valid.
  row.resize(80);
  return row;
}

// The pid in the socket name keeps test processes apart, this counter the screens within one
// process.
std::atomic<int> next_socket{0};

// Counts UTF-8 characters (cells), not bytes.
int Utf8Cells(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Bold yellow on blue (1, 33, 44) gives foreground 6 | 8 = 14 and background 1, so 0x1E, or 0x9E
// when blinking. The default codes 39 and 49 give 0x07. Backgrounds 100 to 107 lose their
// brightness, as the top bit is used for blink.
std::uint8_t TermCell::Attr() const {
  // ANSI colour index to PC colour.
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int foreground = 7;
  if (fg >= 30 && fg <= 37) foreground = kPc[fg - 30];
  if (fg >= 90 && fg <= 97) foreground = kPc[fg - 90] + 8;
  if (bold) foreground |= 8;
  int background = 0;
  if (bg >= 40 && bg <= 47) background = kPc[bg - 40];
  if (bg >= 100 && bg <= 107) background = kPc[bg - 100];
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background << 4) | foreground);
}

bool TmuxScreen::Available() {
  int status = -1;
  RunCapture({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxScreen::TmuxScreen(const std::string& directory, const std::string& shell_command,
                       ExitReport report, PaneSize size)
    : socket_("natal-test-" + std::to_string(getpid()) + "-" + std::to_string(next_socket++)) {
  std::string command = shell_command;
  // The echo comes first, while $? is still the command's own. stty's words are then put one to a
  // line, so that grep -x takes "echo" but not "-echo".
  if (report == ExitReport::kOnScreen) {
    command +=
        "; echo EXIT=$?; stty -a | tr ' ;' '\\n\\n' | "
        "grep -x -e isig -e icanon -e echo | tr '\\n' ' '; echo; exec sleep 600";
  }
  int status = -1;
  // An empty configuration keeps the user's own tmux settings out of the test.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(size.columns), "-y",
        std::to_string(size.rows), "-c", directory, "sh", "-c", command},
       &status);
  if (status != 0) throw std::runtime_error("tmux new-session failed");
}

TmuxScreen::~TmuxScreen() { Tmux({"kill-server"}); }

std::string TmuxScreen::Tmux(const std::vector<std::string>& args, int* status) const {
  // The server reads and writes UTF-8 only in a UTF-8 locale, and its
  // panes inherit that.
  std::vector<std::string> argv = {"env", "LC_ALL=C.UTF-8", "tmux", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCapture(argv, status);
}

std::vector<std::vector<TermCell>> TmuxScreen::Capture() const {
  // -e keeps the colour sequences and -N the trailing blanks, whose background colour may matter.
  const std::string text = Tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"});
  std::vector<std::vector<TermCell>> rows;
  TermCell pen;
  std::size_t start = 0;
  while (start < text.size() && rows.size() < 25) {
    const std::size_t end = text.find('\n', start);
    rows.push_back(ParseRow(text.substr(start, end - start), pen));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  rows.resize(25, std::vector<TermCell>(80));
  last_ = rows;
  return rows;
}

// Here y must be 1 to 25; the fresh capture also replaces the one that Row and Text read.
std::string TmuxScreen::RowText(int y) const {
  const auto rows = Capture();
  std::string text;
  for (const TermCell& cell : rows[static_cast<std::size_t>(y - 1)]) text += cell.glyph;
  return text;
}

std::string TmuxScreen::Row(int y) const { return Text(1, y, kColumns); }

// Stops at the right edge: five cells from column 78 give only three. A row outside the capture
// gives an empty string, as does any row before the first capture; x must be at least 1.
std::string TmuxScreen::Text(int x, int y, int length) const {
  std::string text;
  if (y < 1 || y > static_cast<int>(last_.size())) return text;
  const auto& row = last_[static_cast<std::size_t>(y - 1)];
  for (int i = 0; i < length && x - 1 + i < kColumns; ++i) {
    text += row[static_cast<std::size_t>(x - 1 + i)].glyph;
  }
  return text;
}

std::uint8_t TmuxScreen::Attr(int x, int y) const {
  if (y < 1 || y > static_cast<int>(last_.size()) || x < 1 || x > kColumns) return 0;
  return last_[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)].Attr();
}

std::string TmuxScreen::Screen() const {
  std::string all;
  for (int y = 1; y <= kRows; ++y) all += Row(y) + "\n";
  return all;
}

void TmuxScreen::Press(const std::string& key) const { Tmux({"send-keys", "-t", "0", key}); }

void TmuxScreen::Resize(PaneSize size) const {
  int status = -1;
  Tmux({"resize-window", "-t", "0", "-x", std::to_string(size.columns), "-y",
        std::to_string(size.rows)},
       &status);
  if (status != 0) throw std::runtime_error("tmux resize-window failed");
}

void TmuxScreen::Type(const std::string& bytes) const {
  // Hex bytes, so Enter (CR) and any control byte arrive as themselves.
  std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
  char hex[3];
  for (unsigned char byte : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    args.emplace_back(hex);
  }
  Tmux(args);
}

// The condition is tested before the deadline, so it gets at least one look even with a limit of
// 0. On success last_ is the very capture that met it.
bool TmuxScreen::WaitFor(const std::function<bool(const TmuxScreen&)>& ready,
                         std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Capture();
    if (ready(*this)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

bool TmuxScreen::WaitForText(int x, int y, const std::string& text,
                             std::chrono::milliseconds limit) const {
  // Length in cells, since a box-drawing character is three bytes but one cell.
  const int length = Utf8Cells(text);
  return WaitFor([&](const TmuxScreen& s) { return s.Text(x, y, length) == text; }, limit);
}

int TmuxScreen::WaitForExit(std::chrono::milliseconds limit) {
  int code = -1;
  WaitFor(
      [&](const TmuxScreen& s) {
        for (int y = 1; y <= kRows; ++y) {
          const std::string row = s.Row(y);
          const std::size_t at = row.find("EXIT=");
          if (at == std::string::npos) continue;
          code = std::atoi(row.c_str() + at + 5);
          exit_row_ = y;
          modes_ = s.Row(y + 1);
          modes_.erase(modes_.find_last_not_of(' ') + 1);
          // The exit code is printed before stty has run, so a capture may fall between the two;
          // waiting goes on until the row below has text. If it stays blank, the code found is
          // still returned after the limit.
          return !modes_.empty();
        }
        return false;
      },
      limit);
  return code;
}

// has-session fails once the session has gone with its command. Under ExitReport::kOnScreen the
// closing sleep keeps the session alive, so WaitForExit is the wait to use there.
bool TmuxScreen::WaitForEnd(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = -1;
    Tmux({"has-session"}, &status);
    if (status != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TmuxScreen::RecordOutput(const std::string& path) const {
  // tmux hands this command to a shell, hence the quoting; cat appends to what the file already
  // holds.
  Tmux({"pipe-pane", "-o", "-t", "0", "cat >> " + ShellQuote(path)});
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote can't stand inside single quotes, so the string is closed, an escaped quote
      // added and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace natal::testing

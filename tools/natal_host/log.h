// The host's log: one line per event on standard error, each with its local
// time in ISO 8601 (2026-12-23T14:05:06+01:00), unless standard error is the
// systemd journal, which stamps every line itself. A door's own standard
// error reaches it through DoorErrorLines, shaped so that no door can flood
// it or drive the terminal that shows it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace natal::host {

// Writes "TIME natal-host: LINE" whole, in one write, so that lines of many
// nodes (and of the doors' own processes before their exec) never mix.
void Log(const std::string& line);

// The line as Log writes it at `now`; no time for the journal.
std::string LogLine(const std::string& line, std::time_t now, bool journal);

// Whether standard error is the journal: JOURNAL_STREAM names its device
// and inode ("DEV:INO"), and only that stream is (a stream redirected since
// keeps the variable but is a file or a pipe of its own).
bool StandardErrorIsJournal();

// A door's standard error, made into lines for the host's log: whole lines
// only, each cut to kWidth bytes, control characters shown as '?', and no
// more than kLines of them for one call. The C1 controls count as control
// characters, raw (0x80-0x9F, CSI among them) and in UTF-8 (U+0080-U+009F):
// a terminal that shows the log would obey either. The rest of a UTF-8
// character is kept, whole or not at all.
class DoorErrorLines {
 public:
  static constexpr std::size_t kWidth = 200;
  static constexpr int kLines = 20;
  // Takes bytes the door wrote; returns the lines they end.
  std::vector<std::string> Take(std::string_view bytes);
  // The door's stream has ended: what is left, a line without its end.
  std::vector<std::string> End();

 private:
  void Keep(std::vector<std::string>& lines);
  void Add(char byte);
  void Show(std::string_view character);
  void ShowPending();
  std::string partial_;
  std::string pending_;  // a UTF-8 character begun, its bytes to come
  bool cut_ = false;     // the line now read is past kWidth
  int lines_ = 0;
};

}  // namespace natal::host

#include "tools/natal_host/log.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/descriptor.h"

namespace natal::host {

std::string LogLine(const std::string& line, std::time_t now, bool journal) {
  std::string text;
  if (!journal) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[40];
    const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
    // The sign is split off because / and % would both give negative parts: -210 minutes becomes
    // '-' and 210, printed as -03:30.
    const long away = offset < 0 ? -offset : offset;
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(stamp + n, sizeof stamp - n, "%c%02ld:%02ld ", offset < 0 ? '-' : '+', away / 60,
                  away % 60);
    text = stamp;
  }
  return text + "natal-host: " + line + "\n";
}

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  char end = 0;
  // The extra %c catches anything after the inode: "8:12x" converts three items, so it is refused.
  if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &end) != 2) return false;
  struct stat st {};
  return fstat(2, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

void Log(const std::string& line) {
  // Looked at once: standard error stays what it was at the start.
  static const bool journal = StandardErrorIsJournal();
  // A log that cannot be written has nowhere to say so.
  [[maybe_unused]] const bool written = WriteAll(2, LogLine(line, std::time(nullptr), journal));
}

namespace {

// How many bytes the UTF-8 character led by `byte` has; 0 for no lead.
std::size_t Utf8Length(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

bool IsControl(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || (first >= 0x7F && first <= 0x9F);
  // U+0080-U+009F: C2 80 to C2 9F.
  return first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

}  // namespace

std::vector<std::string> DoorErrorLines::Take(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const char c : bytes) {
    if (c == '\n') {
      ShowPending();
      Keep(lines);
    } else if (c != '\r') {
      Add(c);
    }
  }
  return lines;
}

std::vector<std::string> DoorErrorLines::End() {
  std::vector<std::string> lines;
  ShowPending();
  if (!partial_.empty() || cut_) Keep(lines);
  return lines;
}

void DoorErrorLines::Add(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (!pending_.empty()) {
    if (byte >= 0x80 && byte <= 0xBF) {
      pending_ += c;
      if (pending_.size() == Utf8Length(static_cast<unsigned char>(pending_[0]))) {
        Show(pending_);
        pending_.clear();
      }
      return;
    }
    ShowPending();  // cut short: its bytes each on their own
  }
  if (Utf8Length(byte) > 0) {
    pending_ = c;
  } else {
    Show({&c, 1});
  }
}

// Bytes that began a character the stream did not finish.
void DoorErrorLines::ShowPending() {
  const std::string bytes = std::exchange(pending_, {});
  for (const char c : bytes) Show({&c, 1});
}

void DoorErrorLines::Show(std::string_view character) {
  const std::string_view shown = IsControl(character) ? "?" : character;
  if (partial_.size() + shown.size() > kWidth) {
    cut_ = true;
  } else if (!cut_) {
    partial_ += shown;
  }
}

void DoorErrorLines::Keep(std::vector<std::string>& lines) {
  if (partial_.empty() && !cut_) return;  // a blank line says nothing
  if (lines_ < kLines) {
    lines.push_back(cut_ ? partial_ + "..." : partial_);
  } else if (lines_ == kLines) {
    lines.push_back("(more lines on its standard error left out)");
  }
  ++lines_;
  partial_.clear();
  cut_ = false;
}

}  // namespace natal::host

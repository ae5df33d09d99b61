#include "tools/natal_host/log.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/descriptor.h"

namespace natal::host {

std::string LogLine(const std::string& line, std::time_t now, bool journal) {
  std::string text;
  if (!journal) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[40];
    const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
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

std::vector<std::string> DoorErrorLines::Take(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const char c : bytes) {
    if (c == '\n') {
      Keep(lines);
    } else if (partial_.size() >= kWidth) {
      cut_ = true;
    } else if (c != '\r') {
      const auto byte = static_cast<unsigned char>(c);
      partial_ += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
  }
  return lines;
}

std::vector<std::string> DoorErrorLines::End() {
  std::vector<std::string> lines;
  if (!partial_.empty() || cut_) Keep(lines);
  return lines;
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

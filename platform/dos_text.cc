/*
 * Cuts DOS text into lines without any I/O. Take builds one line across as many blocks as needed,
 * then accepts nothing until TakeLine empties it. SplitDosLines runs that cycle over text in
 * memory.
 */
#include "platform/dos_text.h"

#include <algorithm>
#include <utility>

namespace natal {

std::size_t DosLineSplitter::Take(std::string_view bytes, std::size_t limit) {
  if (whole_ || ended_) return 0;
  std::size_t taken = 0;
  // The flag outlives the call, so a CR closing one block and an LF opening the next make one line
  // end.
  if (skip_lf_ && !bytes.empty()) {
    skip_lf_ = false;
    if (bytes.front() == '\n') taken = 1;
  }
  constexpr char kStops[] = {'\r', '\n', kEndOfText};
  const std::size_t stop = bytes.find_first_of(std::string_view(kStops, sizeof kStops), taken);
  const std::size_t run = (stop == std::string_view::npos ? bytes.size() : stop) - taken;
  if (run > 0) {
    begun_ = true;
    // Bytes past the limit still count as taken: with limit 3, "ABCDE" leaves "ABC".
    if (line_.size() < limit)
      line_.append(bytes.substr(taken, std::min(run, limit - line_.size())));
  }
  taken += run;
  if (stop == std::string_view::npos) return taken;
  const char end = bytes[stop];
  if (end == kEndOfText) {
    // Nothing after it is read.
    ended_ = true;
    // Ctrl-Z right after a line end adds no empty line.
    whole_ = begun_;
  } else {
    whole_ = true;
    skip_lf_ = end == '\r';
  }
  return taken + 1;
}

void DosLineSplitter::EndOfBytes() {
  if (ended_) return;
  ended_ = true;
  whole_ = whole_ || begun_;
}

std::string DosLineSplitter::TakeLine() {
  std::string line = std::exchange(line_, {});
  begun_ = false;
  whole_ = false;
  return line;
}

std::vector<std::string> SplitDosLines(std::string_view bytes, std::size_t count,
                                       std::size_t limit) {
  std::vector<std::string> lines;
  DosLineSplitter splitter;
  while (lines.size() < count) {
    if (splitter.HasLine()) {
      lines.push_back(splitter.TakeLine());
    } else if (splitter.AtEnd()) {
      break;
    } else if (bytes.empty()) {
      splitter.EndOfBytes();
    } else {
      // With no line waiting and bytes left, Take consumes at least one, so the loop ends.
      bytes.remove_prefix(splitter.Take(bytes, limit));
    }
  }
  return lines;
}

}  // namespace natal

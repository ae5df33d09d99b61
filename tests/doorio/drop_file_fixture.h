// Drop files as a host writes them, line by line, for the parser's tests
// and the reader's.
#pragma once

#include <string>
#include <vector>

#include "tests/support/drop_file_lines.h"

namespace natal::testing {

inline std::string DropFile(const std::vector<std::string>& lines, const char* line_end = "\r\n") {
  return LinesText(lines, line_end);
}

// A telnet caller on socket 7, as Mystic or Synchronet write DOOR32.SYS.
inline std::vector<std::string> Door32Lines() {
  return {"2", "7", "38400", "Mystic 1.12", "12", "Ann Lee", "annie", "100", "45", "1", "3"};
}

}  // namespace natal::testing

// The lines of each kind of drop file as a host writes them, for the
// parsers' tests and the end-to-end runs alike.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace natal::testing {

// The lines as a file's text, each ended by `line_end`.
inline std::string LinesText(const std::vector<std::string>& lines, const char* line_end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

// `lines` with line `number` (1-based) made `text`.
inline std::vector<std::string> WithLine(std::vector<std::string> lines, std::size_t number,
                                         std::string text) {
  lines[number - 1] = std::move(text);
  return lines;
}

// DOOR.SYS in the 52-line form, a remote caller on COM1 (Synchronet's
// layout; the first 31 lines are the original form).
inline std::vector<std::string> DoorSysLines() {
  return {"COM1:",
          "38400",
          "8",
          "1",
          "38400",
          "Y",
          "N",
          "Y",
          "Y",
          "Ann Lee",
          "Bergen, Norway",
          "555-555-5555",
          "555-555-5555",
          "SECRET",
          "100",
          "12",
          "12/21/93",
          "2700",
          "45",
          "GR",
          "24",
          "N",
          "1,2,3",
          "1",
          "12/31/99",
          "7",
          "Z",
          "0",
          "0",
          "0",
          "9999",
          "12/25/65",
          "/sbbs/data/",
          "/sbbs/data/",
          "The Sysop",
          "annie",
          "00:00",
          "Y",
          "Y",
          "Y",
          "7",
          "0",
          "12/20/93",
          "14:05",
          "13:00",
          "9999",
          "0",
          "0",
          "0",
          "A comment",
          "0",
          "0"};
}

// CHAIN.TXT as WWIV writes it: a remote caller on COM1 with 2700 seconds.
inline std::vector<std::string> ChainTxtLines() {
  return {"7",
          "annie",
          "Ann Lee",
          "",
          "28",
          "F",
          "0",
          "12/20/93",
          "80",
          "25",
          "100",
          "0",
          "0",
          "1",
          "1",
          "2700",
          "/wwiv/gfiles/",
          "/wwiv/data/",
          "19931221.log",
          "",
          "38400",
          "1",
          "Test BBS",
          "The Sysop",
          "50730",
          "",
          "0",
          "0",
          "0",
          "0",
          "8N1"};
}

// BBSDEV.DRP as ENiGMA writes it for a door on its pty.
inline std::vector<std::string> BbsdevLines() {
  return {"1.0",
          "STDIO",
          "",
          "Ann Lee",
          "7",
          "80",
          "25",
          "yes",
          "no",
          "xterm",
          "2027-01-02T15:05:30Z",
          "CP437",
          "en-US",
          "ENiGMA",
          "Test BBS",
          "The Sysop",
          "100",
          "1",
          "Operator"};
}

}  // namespace natal::testing

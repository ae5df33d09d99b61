// Drop files as a host writes them, line by line, for the parser's tests
// and the reader's.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "doorio/drop_file_parser.h"
#include "tests/support/drop_file_lines.h"

namespace natal::testing {

inline std::string DropFile(const std::vector<std::string>& lines, const char* line_end = "\r\n") {
  return LinesText(lines, line_end);
}

// A telnet caller on socket 7, as Mystic or Synchronet write DOOR32.SYS.
inline std::vector<std::string> Door32Lines() {
  return {"2", "7", "38400", "Mystic 1.12", "12", "Ann Lee", "annie", "100", "45", "1", "3"};
}

// A drop-file kind's parser: the caller, or none and the problem told.
using DropFileParser = std::optional<DropFileCaller> (*)(std::string_view bytes,
                                                         std::string& problem);

// A file its kind's parser refuses, and the problem the sysop is told.
struct GarbledCase {
  const char* what;
  std::string bytes;
  std::string problem;
};

// Every kind's refusals, one suite: each kind's test instantiates it with
// its parser and its cases (drop_file_parser_test.cc holds the test).
class GarbledDropFile : public ::testing::TestWithParam<std::tuple<DropFileParser, GarbledCase>> {};

inline std::string GarbledCaseName(
    const ::testing::TestParamInfo<GarbledDropFile::ParamType>& param_info) {
  return std::get<GarbledCase>(param_info.param).what;
}

}  // namespace natal::testing

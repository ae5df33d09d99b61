// DOS text lines: the one splitter every reader of lines uses.
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace natal::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(DosLines, EndAtEachLineEndAndAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::size_t count, limit;
    Lines lines;
  };
  const Case cases[] = {
      {"a\r\nb\nc\rd", 5, 255, {"a", "b", "c", "d"}},
      {"a\r\rb", 3, 255, {"a", "", "b"}},
      {"abcdef\r\nz\x1A"
       "after",
       3,
       3,
       {"abc", "z"}},
      {"a\nb\nc\n", 2, 255, {"a", "b"}},
      {"", 3, 255, {}},
      {"\x1A\r\n", 3, 255, {}},
      {"\r\n", 3, 255, {""}},
      {"a\r\x1A", 3, 255, {"a"}},
      {"a\n\r", 3, 255, {"a", ""}},
      // A line far longer than the limit is read to its end, then cut.
      {std::string(70000, 'x') + "\r\ny", 2, 255, {std::string(255, 'x'), "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 20)));
    EXPECT_EQ(SplitDosLines(c.bytes, c.count, c.limit), c.lines);
  }
}

// A file comes in blocks: the lines are the same wherever a block ends, a
// CR LF cut in two included.
TEST(DosLines, PiecesSplitAsTheWhole) {
  const std::string bytes = "ab\r\ncd\re\n\nfghij\r\r\nk\x1Alost";
  const Lines whole = SplitDosLines(bytes, 100, 4);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    DosLineSplitter splitter;
    Lines lines;
    std::string_view rest = std::string_view(bytes).substr(0, cut);
    std::string_view second = std::string_view(bytes).substr(cut);
    bool second_given = false;
    while (!splitter.AtEnd()) {
      if (splitter.HasLine()) {
        lines.push_back(splitter.TakeLine());
      } else if (!rest.empty()) {
        rest.remove_prefix(splitter.Take(rest, 4));
      } else if (!second_given) {
        rest = second;
        second_given = true;
      } else {
        splitter.EndOfBytes();
      }
    }
    EXPECT_EQ(lines, whole);
  }
}

}  // namespace
}  // namespace natal::testing

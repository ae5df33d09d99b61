// The one DOS line splitter against the two readers it replaced, on any
// bytes: the drop-file parser's whole-text split (PresentLines) and
// TextReader's byte-by-byte ReadLine, kept here as they were. Every line
// must be the same, whether the splitter is given the bytes whole, in two
// pieces, or through a file. Byte 0 picks the limit, byte 1 the count of
// lines, byte 2 where the bytes are cut in two; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"
#include "platform/text_file.h"
#include "tests/fuzz/scratch_file.h"

namespace {

using Lines = std::vector<std::string>;

// The drop-file parser's split, as it was.
Lines OldPresentLines(std::string_view bytes, std::size_t count, std::size_t limit) {
  constexpr char kCtrlZ = 0x1A;
  Lines lines;
  std::size_t i = 0;
  while (lines.size() < count && i < bytes.size() && bytes[i] != kCtrlZ) {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != kCtrlZ) {
      if (line.size() < limit) line += bytes[i];
      ++i;
    }
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// TextReader's ReadLine, as it was, over bytes in memory: lines past the
// end read empty.
class OldTextReader {
 public:
  explicit OldTextReader(std::string_view bytes) : bytes_(bytes) {}
  std::string ReadLine(std::size_t limit) {
    std::string line;
    for (;;) {
      const int byte = NextByte();
      if (byte < 0 || byte == '\n') break;
      if (byte == '\r') {
        const int after = NextByte();
        if (after >= 0 && after != '\n') --next_;
        break;
      }
      if (line.size() < limit) line += static_cast<char>(byte);
    }
    return line;
  }

 private:
  int NextByte() {
    if (at_end_ || next_ == bytes_.size()) {
      at_end_ = true;
      return -1;
    }
    const char byte = bytes_[next_++];
    if (byte == 0x1A) {
      at_end_ = true;
      return -1;
    }
    return static_cast<std::uint8_t>(byte);
  }
  std::string_view bytes_;
  std::size_t next_ = 0;
  bool at_end_ = false;
};

const std::string& FileName() {
  static const std::string name = natal::fuzz::ScratchDirectory() + "LINES.TXT";
  return name;
}

Lines InTwoPieces(std::string_view bytes, std::size_t cut, std::size_t count, std::size_t limit) {
  natal::DosLineSplitter splitter;
  Lines lines;
  std::string_view piece = bytes.substr(0, cut);
  bool second = false;
  while (lines.size() < count && !splitter.AtEnd()) {
    if (splitter.HasLine()) {
      lines.push_back(splitter.TakeLine());
    } else if (!piece.empty()) {
      piece.remove_prefix(splitter.Take(piece, limit));
    } else if (!second) {
      piece = bytes.substr(cut);
      second = true;
    } else {
      splitter.EndOfBytes();
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t limit = data[0];
  const std::size_t count = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t cut = bytes.empty() ? 0 : data[2] % (bytes.size() + 1);

  const Lines present = OldPresentLines(bytes, count, limit);
  if (natal::SplitDosLines(bytes, count, limit) != present) abort();
  if (InTwoPieces(bytes, cut, count, limit) != present) abort();

  natal::fuzz::WriteScratchFile(FileName(), bytes);
  natal::TextReader reader;
  if (reader.TryOpen(FileName()) != 0) abort();
  OldTextReader old(bytes);
  // A line more than the text has: past its end both read empty.
  for (std::size_t n = 0; n <= present.size(); ++n) {
    const std::string line = reader.ReadLine(limit);
    if (line != old.ReadLine(limit)) abort();
    if (n < present.size() && line != present[n]) abort();
  }
  reader.Close();
  return 0;
}

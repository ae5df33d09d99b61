// DOS text, as the programs read it and hold it: one rule for every reader
// of lines, the files' (TextReader) and the drop files' alike.
//
// A line ends at CR LF, at a lone CR and at a lone LF (Linux hosts write
// drop files with LF only); Ctrl-Z ends the text; a line longer than the
// reader's limit is cut and the rest of it skipped, however long it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace natal {

// A text is a counted string: at most 255 characters.
inline constexpr std::size_t kTextLimit = 255;
// Ctrl-Z, DOS's end-of-file mark in a text file.
inline constexpr char kEndOfText = 0x1A;

// Lines out of bytes that come in pieces (a file read block by block), with
// no I/O of its own.
class DosLineSplitter {
 public:
  // Takes bytes from the front of `bytes` into the current line, cut to
  // `limit`, up to and with its line end or the Ctrl-Z, and returns how
  // many it took. Takes none while a whole line waits or after the end.
  std::size_t Take(std::string_view bytes, std::size_t limit);
  // The bytes have run out: a line begun is whole.
  void EndOfBytes();
  // A whole line waits for TakeLine.
  bool HasLine() const { return whole_; }
  // No line waits and none follows (Ctrl-Z, or the bytes ran out).
  bool AtEnd() const { return ended_ && !whole_; }
  std::string TakeLine();
  // Back to the state before the first byte.
  void Reset() { *this = DosLineSplitter(); }

 private:
  std::string line_;
  bool begun_ = false;    // a byte of the current line was taken
  bool whole_ = false;    // its end was taken
  bool skip_lf_ = false;  // the last line ended with CR: an LF next is part of its end
  bool ended_ = false;
};

// The lines `bytes` holds, at most `count` of them, each cut to `limit`.
std::vector<std::string> SplitDosLines(std::string_view bytes, std::size_t count,
                                       std::size_t limit = kTextLimit);

}  // namespace natal

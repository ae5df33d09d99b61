// DOS text files on Linux.
//
// Reading: lines as dos_text.h splits them (CR LF, a lone CR or a lone LF
// ends one; Ctrl-Z ends the file; a line is read to its end and cut to the
// reader's limit); a line the file does not have reads as empty.
// Writing: lines end with CR LF. Appending writes each whole line with one
// write() on an O_APPEND descriptor, so lines of several nodes never mix; it
// takes the file's lock (waited for as in lock_wait.h), puts the line where
// a Ctrl-Z end mark was, and cuts a line that a full disk tore back off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"
#include "platform/lock_wait.h"

namespace natal {

class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Returns 0 or the DOS error number; nothing thrown.
  int TryOpen(std::string_view dos_name);
  void Open(std::string_view dos_name);  // throws RunTimeError
  // The same for a path as the host gave it (not a DOS name: not cut, not
  // case-folded). Only a regular file is read: a directory, a FIFO or a
  // device is 5 at once, and the open never waits.
  int TryOpenHostFile(std::string_view host_path);
  bool IsOpen() const { return fd_ >= 0; }
  // Goes back to the first line (DOS Reset of an open text file).
  void Rewind();
  // The next line without its line end, cut to `limit` characters; empty
  // past the file's last line.
  std::string ReadLine(std::size_t limit);
  // The same, but nothing past the last line.
  std::optional<std::string> NextLine(std::size_t limit);
  void Close();

 private:
  bool Fill();  // the next block; false at the end of the file
  int Adopt(int fd, int error, std::string host_path, std::int64_t size);
  int fd_ = -1;
  std::string host_path_;
  // Sized once, to the file (one byte more than it held at the open, so a
  // read that comes back short is its end), at most a block.
  std::string buffer_;
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool read_to_end_ = false;
  DosLineSplitter lines_;
};

// Appends `line` and CR LF to an existing file with one write(). The file is
// never created: a missing one is error 2 (3 for a missing directory). A
// trailing run of Ctrl-Z is replaced by the line. When the write fails (101
// for a full disk) the file ends as it did before, in whole lines. The
// file's lock is waited for in the steps of `lock_wait`.
void AppendTextLine(std::string_view dos_name, std::string_view line,
                    const LockWaitWatch& lock_wait = {});
// The same, but a missing file is created (for the door's own log).
void AppendOrCreateTextLine(std::string_view dos_name, std::string_view line,
                            const LockWaitWatch& lock_wait = {});

// Writes the lines, each with CR LF, to a new file beside the target and
// renames it over the target, so an old file stays whole until the new one
// is complete. Where the directory takes no new file from this user but the
// old file may be written, the old file is rewritten in place and synced
// instead. The name on disk keeps the case it had, or the given spelling
// when there was no file.
void ReplaceTextFile(std::string_view dos_name, const std::vector<std::string>& lines);

}  // namespace natal

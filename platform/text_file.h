// DOS text files on Linux.
//
// Reading: a line ends at CR LF, at a lone CR and at a lone LF (Linux hosts
// write drop files with LF only); Ctrl-Z (0x1A) ends the file; a line longer
// than the reader's limit is cut and the rest of it skipped; a line the file
// does not have reads as empty.
// Writing: lines end with CR LF. Appending writes each whole line with one
// write() on an O_APPEND descriptor, so lines of several nodes never mix; it
// takes the file's lock (waited for as in lock_wait.h), puts the line where
// a Ctrl-Z end mark was, and cuts a line that a full disk tore back off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // case-folded), opened as ReadHostFile opens it.
  int TryOpenHostFile(std::string_view host_path);
  bool IsOpen() const { return fd_ >= 0; }
  // Goes back to the first line (DOS Reset of an open text file).
  void Rewind();
  // The next line without its line end, cut to `limit` characters.
  std::string ReadLine(std::size_t limit);
  void Close();

 private:
  int NextByte();  // -1 at the end of the file (or at Ctrl-Z)
  int Adopt(int fd, int error, std::string host_path);
  int fd_ = -1;
  std::string host_path_;
  std::string buffer_;
  std::size_t next_ = 0;
  bool at_end_ = false;
};

// Appends `line` and CR LF to an existing file with one write(). The file is
// never created: a missing one is error 2 (3 for a missing directory). A
// trailing run of Ctrl-Z is replaced by the line. When the write fails (101
// for a full disk) the file ends as it did before, in whole lines.
void AppendTextLine(std::string_view dos_name, std::string_view line);
// The same, but a missing file is created (for the door's own log).
void AppendOrCreateTextLine(std::string_view dos_name, std::string_view line);

// Reads at most `limit` bytes of the file at `host_path`, a path as the host
// gave it on the command line (not a DOS name: not cut, not case-folded).
// Returns 0 or the DOS error number. Only a regular file is read: a
// directory, a FIFO or a device is 5 at once, and the open never waits.
int ReadHostFile(std::string_view host_path, std::size_t limit, std::string& bytes);
// The same for a DOS name, read whole up to `limit` bytes in one go; a file
// that cannot be opened or read throws RunTimeError.
std::string ReadDosFile(std::string_view dos_name, std::size_t limit);

// Writes the lines, each with CR LF, to a new file beside the target and
// renames it over the target, so an old file stays whole until the new one
// is complete. Where the directory takes no new file from this user but the
// old file may be written, the old file is rewritten in place and synced
// instead. The name on disk keeps the case it had, or the given spelling
// when there was no file.
void ReplaceTextFile(std::string_view dos_name, const std::vector<std::string>& lines);

}  // namespace natal

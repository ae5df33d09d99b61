#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/file_beside.h"
#include "platform/lock_wait.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"

namespace natal {
namespace {

constexpr std::size_t kReadBlock = 8192;

int WriteError(int err) { return DosErrorFromErrno(err, IoDirection::kWrite); }

void CloseOrThrow(int fd, const std::string& host_path) {
  if (::close(fd) != 0 && errno != EINTR) throw RunTimeError(WriteError(errno), host_path);
}

}  // namespace

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

int TextReader::TryOpen(std::string_view dos_name) {
  if (fd_ >= 0) Close();
  OpenedFile opened = OpenDosFile(dos_name, O_RDONLY);
  return Adopt(opened.fd, opened.error, std::move(opened.host_path), opened.size);
}

int TextReader::TryOpenHostFile(std::string_view host_path) {
  if (fd_ >= 0) Close();
  OpenedFile opened = OpenRegularHostFile(std::string(host_path), O_RDONLY);
  return Adopt(opened.fd, opened.error, std::move(opened.host_path), opened.size);
}

int TextReader::Adopt(int fd, int error, std::string host_path, std::int64_t size) {
  host_path_ = std::move(host_path);
  if (fd < 0) return error;
  fd_ = fd;
  buffer_.assign(static_cast<std::size_t>(
                     std::clamp<std::int64_t>(size + 1, 1, static_cast<std::int64_t>(kReadBlock))),
                 '\0');
  filled_ = 0;
  next_ = 0;
  read_to_end_ = false;
  lines_.Reset();
  return 0;
}

void TextReader::Open(std::string_view dos_name) {
  if (int error = TryOpen(dos_name); error != 0) throw RunTimeError(error, host_path_);
}

void TextReader::Rewind() {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  if (lseek(fd_, 0, SEEK_SET) < 0) {
    throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kRead), host_path_);
  }
  filled_ = 0;
  next_ = 0;
  read_to_end_ = false;
  lines_.Reset();
}

void TextReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  CloseOrThrow(fd, host_path_);
}

bool TextReader::Fill() {
  // A regular file gives less than asked only at its end.
  if (read_to_end_) return false;
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.data(), buffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kRead), host_path_);
  filled_ = static_cast<std::size_t>(got);
  next_ = 0;
  read_to_end_ = filled_ < buffer_.size();
  return got > 0;
}

std::optional<std::string> TextReader::NextLine(std::size_t limit) {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  for (;;) {
    if (lines_.HasLine()) return lines_.TakeLine();
    if (lines_.AtEnd()) return std::nullopt;
    if (next_ == filled_ && !Fill()) {
      lines_.EndOfBytes();
      continue;
    }
    next_ += lines_.Take(std::string_view(buffer_.data() + next_, filled_ - next_), limit);
  }
}

std::string TextReader::ReadLine(std::size_t limit) { return NextLine(limit).value_or(""); }

namespace {

// Closes on every way out, a lock wait ended by the watchdog included.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// DOS appended to a text file where its Ctrl-Z end mark was; written after
// the mark, a line is lost to every reader that stops there. So the whole
// run of Ctrl-Z at the end is cut off first, however long it is. Returns
// the size the line will be appended at, or -1 with errno set.
off_t DropEndMark(int fd, bool readable) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (!readable) return st.st_size;
  off_t end = st.st_size;
  char tail[512];
  while (end > 0) {
    const auto length = static_cast<std::size_t>(std::min<off_t>(end, sizeof tail));
    if (ReadAllAt(fd, tail, length, end - static_cast<off_t>(length)) !=
        static_cast<ssize_t>(length)) {
      return -1;
    }
    std::size_t marks = 0;
    while (marks < length && tail[length - 1 - marks] == kEndOfText) ++marks;
    end -= static_cast<off_t>(marks);
    if (marks < length) break;
  }
  if (end == st.st_size) return end;
  int result;
  do {
    result = ftruncate(fd, end);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? end : -1;
}

// After a write cut short (a full disk), the `written` bytes of our line
// that reached the file from `start` on are cut off again, so the file ends
// in whole lines and the next line does not glue onto a torn one. Only when
// the file grew by exactly that much: then its end is our part alone, which
// needs no reading, so a log that may only be written to is mended too. A
// host that does not take the lock and wrote in between keeps its line.
void CutBackTornLine(int fd, off_t start, std::size_t written) {
  struct stat st;
  if (written == 0 || fstat(fd, &st) != 0 || st.st_size != start + static_cast<off_t>(written)) {
    return;
  }
  while (ftruncate(fd, start) != 0 && errno == EINTR) {
  }
}

// `create_flag` is 0 or O_CREAT.
void AppendLine(std::string_view dos_name, std::string_view line, int create_flag,
                const LockWaitWatch& lock_wait) {
  // Read access shows how the file ends (a Ctrl-Z run to cut); a log that
  // may only be written to is appended to without that look, and a line a
  // full disk tears is cut back there all the same.
  bool readable = true;
  OpenedFile opened = OpenDosFile(dos_name, O_RDWR | O_APPEND | create_flag);
  if (opened.fd < 0 && opened.error == dos_error::kAccessDenied) {
    OpenedFile write_only = OpenDosFile(dos_name, O_WRONLY | O_APPEND | create_flag);
    if (write_only.fd >= 0) {
      opened = std::move(write_only);
      readable = false;
    }
  }
  if (opened.fd < 0) throw RunTimeError(opened.error, opened.host_path);
  ScopedFd fd(opened.fd);
  // Every node's door takes this lock, so from the look at the end to the
  // cut after a failed write no other line of ours comes in between. A file
  // system without locks still gets the line, but no Ctrl-Z is cut there:
  // another node's line could come in between the look and the cut.
  const bool locked = LockWholeFile(fd.get(), lock_wait);
  const off_t start = DropEndMark(fd.get(), readable && locked);
  if (start < 0) throw RunTimeError(WriteError(errno), opened.host_path);
  std::string record(line);
  record += "\r\n";
  // One write() per line on the O_APPEND descriptor, so lines of writers
  // that take no lock never interleave with ours. Should the kernel take
  // only part of it, the rest follows, rather than losing it.
  std::size_t written = 0;
  // The open took only a regular file, which is written as it is: no need
  // to ask the descriptor how (WriteWayOf).
  if (!WriteAll(WriteWay{fd.get()}, record, &written)) {
    const int err = errno;
    CutBackTornLine(fd.get(), start, written);
    throw RunTimeError(WriteError(err), opened.host_path);
  }
  // Closing drops the lock.
  CloseOrThrow(fd.release(), opened.host_path);
}

}  // namespace

// No O_CREAT: the log belongs to the host, and a missing one is an error.
void AppendTextLine(std::string_view dos_name, std::string_view line,
                    const LockWaitWatch& lock_wait) {
  AppendLine(dos_name, line, 0, lock_wait);
}

void AppendOrCreateTextLine(std::string_view dos_name, std::string_view line,
                            const LockWaitWatch& lock_wait) {
  AppendLine(dos_name, line, O_CREAT, lock_wait);
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory of `path`, held for the *at calls that make the new file in
// it; only looked up, so one this user may not list still takes the file.
// -1 with errno set.
int OpenDirectoryOf(const std::string& path) {
  int fd;
  do {
    fd = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? fd : KeepClearOfStandardIo(fd);
}

// Follows symbolic links to the file they name, existing or not.
std::string LinkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return path;
    link.resize(static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : DirectoryOf(path) + "/" + link;
  }
  return path;
}

// The permissions of the file that `target` replaces, none for a new file.
std::optional<mode_t> ReplaceableMode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return std::nullopt;
  // Only a file is replaced: renaming over a FIFO or a device would take
  // away what the sysop put there, and a directory is no file on DOS.
  if (!S_ISREG(st.st_mode)) throw RunTimeError(dos_error::kAccessDenied, target);
  // A read-only file is refused, as DOS refuses to create over one.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0) {
    throw RunTimeError(dos_error::kAccessDenied, target);
  }
  return st.st_mode & 07777;
}

// A directory that cannot take a new file for this user (a sysop's file in
// a root-owned door directory): the error of the failed create says so.
bool DirectoryRefusesNewFiles(int err) { return err == EACCES || err == EPERM; }

// Rewrites the existing file `target` in its own inode, as DOS created a
// file anew over an old one: written from the start, cut to the new length,
// then synced. A failure partway leaves a damaged file, which is why this is
// only the fallback where no file can be made beside it.
void RewriteInPlace(const std::string& target, std::string_view contents) {
  int fd;
  do {
    fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  fd = KeepClearOfStandardIo(fd);
  if (fd < 0) throw RunTimeError(DosOpenError(errno, target), target);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RunTimeError(dos_error::kAccessDenied, target);
  }
  int err = 0;
  if (!WriteAll(fd, contents)) {
    err = WriteError(errno);
  } else if (ftruncate(fd, static_cast<off_t>(contents.size())) != 0 || fsync(fd) != 0) {
    err = WriteError(errno);
  }
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = WriteError(errno);
  if (err != 0) throw RunTimeError(err, target);
}

void SyncDirectoryOf(const std::string& path) {
  const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
}

// The file a Save of `dos_name` replaces: the on-disk spelling of an
// existing file, or the given one for a new file. A sysop's symbolic link
// stays a link; the file it names is replaced, also when that file does not
// exist yet.
std::string ReplacedPath(std::string_view dos_name) {
  const HostPath host = ResolveDosName(dos_name);
  if (host.error != 0) throw RunTimeError(host.error, std::string(dos_name));
  return LinkTarget(host.path);
}

}  // namespace

void ReplaceTextFile(std::string_view dos_name, const std::vector<std::string>& lines) {
  const std::string target = ReplacedPath(dos_name);
  const std::optional<mode_t> old_mode = ReplaceableMode(target);

  std::string contents;
  for (const std::string& line : lines) contents += line + "\r\n";

  // The new file is made beside the old one and renamed over it, so a
  // failed write leaves the old file whole.
  const int dir_fd = OpenDirectoryOf(target);
  const std::string name = BaseName(target);
  FileBeside file;
  if (dir_fd >= 0) {
    RemoveStrayTemps(dir_fd, name);
    file = CreateBeside(dir_fd, name);
  }
  if (file.fd < 0) {
    const int err = errno;
    if (dir_fd >= 0) ::close(dir_fd);
    // The file itself may still be the sysop's to write: rewrite it where
    // it is rather than refuse the Save.
    if (old_mode && DirectoryRefusesNewFiles(err)) {
      RewriteInPlace(target, contents);
      return;
    }
    throw RunTimeError(DosOpenError(err, target), target);
  }
  // The new file keeps the old one's permissions.
  if (old_mode) fchmod(file.fd, *old_mode);
  const int err = WriteAndRename(dir_fd, file, name, contents);
  ::close(dir_fd);
  if (err != 0) throw RunTimeError(err, target);
  // The rename itself is durable only once the directory is on disk.
  SyncDirectoryOf(target);
}

}  // namespace natal

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"

namespace natal {
namespace {

constexpr char kCtrlZ = 0x1A;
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
  host_path_ = opened.host_path;
  if (opened.fd < 0) return opened.error;
  fd_ = opened.fd;
  buffer_.clear();
  next_ = 0;
  at_end_ = false;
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
  buffer_.clear();
  next_ = 0;
  at_end_ = false;
}

void TextReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  CloseOrThrow(fd, host_path_);
}

int TextReader::NextByte() {
  if (next_ == buffer_.size()) {
    if (at_end_) return -1;
    buffer_.resize(kReadBlock);
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kRead), host_path_);
    buffer_.resize(static_cast<std::size_t>(got));
    next_ = 0;
    if (got == 0) {
      at_end_ = true;
      return -1;
    }
  }
  const char byte = buffer_[next_++];
  if (byte == kCtrlZ) {
    // Ctrl-Z ends a DOS text file; nothing after it is read.
    at_end_ = true;
    buffer_.clear();
    next_ = 0;
    return -1;
  }
  return static_cast<std::uint8_t>(byte);
}

std::string TextReader::ReadLine(std::size_t limit) {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  std::string line;
  for (;;) {
    const int byte = NextByte();
    if (byte < 0 || byte == '\n') break;
    if (byte == '\r') {
      // CR LF is one line end; a lone CR is one too. A byte that is not LF
      // is still in the buffer, so stepping back leaves it for the next line.
      const int after = NextByte();
      if (after >= 0 && after != '\n') --next_;
      break;
    }
    if (line.size() < limit) line += static_cast<char>(byte);
  }
  return line;
}

void AppendTextLine(std::string_view dos_name, std::string_view line) {
  // No O_CREAT: the log belongs to the host, and a missing one is an error.
  OpenedFile opened = OpenDosFile(dos_name, O_WRONLY | O_APPEND);
  if (opened.fd < 0) throw RunTimeError(opened.error, opened.host_path);
  std::string record(line);
  record += "\r\n";
  // One write() per line, so that lines of several nodes never interleave.
  // Should the kernel take only part of it, the rest follows, rather than
  // losing it.
  if (!WriteAll(opened.fd, record)) {
    const int err = errno;
    ::close(opened.fd);
    throw RunTimeError(WriteError(err), opened.host_path);
  }
  CloseOrThrow(opened.fd, opened.host_path);
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new file beside `target`, created exclusively so that no one else's
// file is taken over. Returns the descriptor or -1 with errno set.
int CreateTempBeside(const std::string& target, std::string& temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd;
    do {
      fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd = KeepClearOfStandardIo(fd);
      if (fd < 0) {
        const int err = errno;
        unlink(temp_path.c_str());
        errno = err;
      }
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return -1;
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

}  // namespace

void ReplaceTextFile(std::string_view dos_name, const std::vector<std::string>& lines) {
  // The resolved name is the on-disk spelling of an existing file, or the
  // given one for a new file.
  const HostPath host = ResolveDosName(dos_name);
  if (host.error != 0) throw RunTimeError(host.error, std::string(dos_name));
  std::string target = host.path;
  // A sysop's symbolic link stays a link; the file it names is replaced,
  // also when that file does not exist yet.
  target = LinkTarget(target);
  struct stat st;
  const bool existed = stat(target.c_str(), &st) == 0;
  if (existed) {
    if (S_ISDIR(st.st_mode)) throw RunTimeError(dos_error::kAccessDenied, target);
    // A read-only file is refused, as DOS refuses to create over one.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0) {
      throw RunTimeError(dos_error::kAccessDenied, target);
    }
  }

  std::string contents;
  for (const std::string& line : lines) contents += line + "\r\n";

  std::string temp_path;
  const int fd = CreateTempBeside(target, temp_path);
  if (fd < 0) throw RunTimeError(DosOpenError(errno, target), target);
  // The new file keeps the old one's permissions.
  if (existed) fchmod(fd, st.st_mode & 07777);
  int err = 0;
  if (!WriteAll(fd, contents)) {
    err = WriteError(errno);
  } else if (fsync(fd) != 0) {
    err = WriteError(errno);
  }
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = WriteError(errno);
  if (err == 0 && rename(temp_path.c_str(), target.c_str()) != 0) {
    err = DosErrorFromErrno(errno, IoDirection::kWrite);
  }
  if (err != 0) {
    unlink(temp_path.c_str());
    throw RunTimeError(err, target);
  }
  // The rename itself is durable only once the directory is on disk.
  const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
}

std::int16_t ParseWholeNumber16(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;
  // Decimal is a signed 32-bit value; hex digits are its 32-bit pattern
  // ($FFFFFFFF is -1), as the DOS reader takes them.
  const std::uint64_t max = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (value > max) return 0;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

}  // namespace natal

/*
 * Appended bytes go to a nameless file through one descriptor, and size_ records how many of them
 * count. Append writes past that mark and moves it only after the last byte is down, so ReadAt,
 * which stops at the mark, sees whole appends only. Both pass explicit positions, so neither
 * depends on the descriptor's file offset.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/program_exit.h"
#include "platform/scratch_file.h"

namespace natal {
namespace {

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// O_TMPFILE makes a file with no name at all; on a file system without it,
// a named one is removed at once.
int MakeUnnamedFile() {
  const std::string dir = TemporaryDirectory();
  // O_EXCL with O_TMPFILE keeps the file from being linked to a name later.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/natal-scratch-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

ScratchFile::~ScratchFile() { Close(); }

// The source is left at -1 and 0, so its destructor closes nothing and a later Append to it starts
// a new file.
ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool ScratchFile::Append(std::span<const std::uint8_t> bytes) {
  // An empty span still makes the file, then succeeds with size_ unchanged.
  if (fd_ < 0 && (fd_ = MakeUnnamedFile()) < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(size_ + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // If the cut fails too, Close drops the earlier appends as well and size() returns to 0.
    if (n <= 0) {
      // A full disk: what this append wrote is cut off again.
      if (ftruncate(fd_, static_cast<off_t>(size_)) != 0) Close();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += static_cast<std::int64_t>(done);
  return true;
}

std::size_t ScratchFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) const {
  if (fd_ < 0 || offset >= size_) return 0;
  std::size_t done = 0;
  // With size_ 100, offset 90 and room for 64, wanted is 10.
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(size_ - offset, static_cast<std::int64_t>(out.size())));
  while (done < wanted) {
    const ssize_t n = ::pread(fd_, out.data() + done, wanted - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // Zero here means the file ends before size_, since wanted never reaches beyond it.
    if (n <= 0) {
      throw RunTimeError(
          n == 0 ? dos_error::kReadPastEnd : DosErrorFromErrno(errno, IoDirection::kRead),
          TemporaryDirectory() + " (the door's scratch file)");
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Resetting both fields makes a second call harmless and lets Append begin afresh.
void ScratchFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace natal

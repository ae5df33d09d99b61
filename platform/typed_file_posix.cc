/*
 * Keeps a file of equal-sized records behind one descriptor and turns failed system calls into
 * RunTimeError with a DOS number. TryOpen sets the descriptor, resets the position and notes the
 * size; reading, writing, seeking, counting, cutting and locking refuse to run without an open
 * descriptor. The position is kept in the object as a record index, and byte offsets are worked
 * out from it as index times record size. Wrong arguments from the caller throw standard
 * exceptions instead.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/lock_wait.h"
#include "platform/program_exit.h"
#include "platform/typed_file.h"

namespace natal {
namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreateNew:
      // O_EXCL makes the open fail when the name already exists, so an old file is never taken for
      // a new one.
      return O_RDWR | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

}  // namespace

TypedFile::TypedFile(std::size_t record_size) : record_size_(record_size) {
  // The size is a divisor in the counting and block reading below, so zero is refused once, here.
  if (record_size == 0) throw std::invalid_argument("TypedFile: record size 0");
}

TypedFile::~TypedFile() {
  // A destructor must not throw, so a close error is lost here; a caller that needs it calls Close
  // first.
  if (fd_ >= 0) ::close(fd_);
}

int TypedFile::TryOpen(std::string_view dos_name, OpenMode mode) {
  if (fd_ >= 0) Close();
  OpenedFile opened = OpenDosFile(dos_name, OpenFlags(mode));
  // Stored before the error check, because Open names this path when it throws.
  host_path_ = opened.host_path;
  if (opened.fd < 0) return opened.error;
  fd_ = opened.fd;
  position_ = 0;
  known_records_ = opened.size / static_cast<std::int64_t>(record_size_);
  return 0;
}

void TypedFile::Open(std::string_view dos_name, OpenMode mode) {
  if (int error = TryOpen(dos_name, mode); error != 0) throw RunTimeError(error, host_path_);
}

void TypedFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the close, so a throw leaves the object closed and the destructor cannot close
  // the same number twice.
  fd_ = -1;
  // Linux frees the descriptor even when close fails, so no retry on EINTR.
  if (::close(fd) != 0 && errno != EINTR) {
    throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kWrite), host_path_);
  }
}

std::int64_t TypedFile::RecordCount() const {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kRead), host_path_);
  }
  // Write and Truncate do not touch this count, so KnownRecordCount lags behind them until the
  // next call here.
  known_records_ = static_cast<std::int64_t>(st.st_size) / static_cast<std::int64_t>(record_size_);
  return known_records_;
}

void TypedFile::Seek(std::int64_t index) {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  if (index < 0) throw std::out_of_range("TypedFile::Seek before the first record");
  // The end is not checked: a later Read there gives error 100, while a Write leaves a gap that
  // reads as zeros.
  position_ = index;
}

void TypedFile::Read(std::span<std::uint8_t> record) {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  if (record.size() != record_size_) throw std::invalid_argument("TypedFile::Read: record size");
  const ssize_t got = ReadAllAt(fd_, record.data(), record_size_,
                                static_cast<off_t>(position_ * std::int64_t(record_size_)));
  if (got < 0) throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kRead), host_path_);
  // With 100-byte records in a 1050-byte file, position 10 yields 50 bytes and error 100, and the
  // position stays 10.
  if (static_cast<std::size_t>(got) != record_size_) {
    throw RunTimeError(dos_error::kReadPastEnd, host_path_);
  }
  ++position_;
}

void TypedFile::Write(std::span<const std::uint8_t> record) {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  if (record.size() != record_size_) throw std::invalid_argument("TypedFile::Write: record size");
  const off_t offset = static_cast<off_t>(position_ * std::int64_t(record_size_));
  std::size_t done = 0;
  // pwrite may take only part of the record, so the loop carries on after the bytes already
  // written. The position moves only once the whole record is out.
  while (done < record_size_) {
    const ssize_t put =
        pwrite(fd_, record.data() + done, record_size_ - done, offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      // Writing through a read-only open is access denied on DOS.
      const int number =
          errno == EBADF ? dos_error::kAccessDenied : DosErrorFromErrno(errno, IoDirection::kWrite);
      throw RunTimeError(number, host_path_);
    }
    if (put == 0) throw RunTimeError(dos_error::kShortWrite, host_path_);
    done += static_cast<std::size_t>(put);
  }
  ++position_;
}

std::size_t TypedFile::ReadBlock(std::int64_t index, std::span<std::uint8_t> out) const {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  if (index < 0) throw std::out_of_range("TypedFile::ReadBlock before the first record");
  // Rounded down to whole records: a 250-byte buffer with 100-byte records asks for 200.
  const std::size_t wanted = out.size() / record_size_ * record_size_;
  const ssize_t got =
      ReadAllAt(fd_, out.data(), wanted, static_cast<off_t>(index * std::int64_t(record_size_)));
  if (got < 0) throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kRead), host_path_);
  return static_cast<std::size_t>(got) / record_size_;
}

void TypedFile::Truncate() {
  if (fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, host_path_);
  // Position 3 with 100-byte records leaves 300 bytes; a position past the end lengthens the file
  // instead.
  const off_t size = static_cast<off_t>(position_ * std::int64_t(record_size_));
  int result;
  do {
    result = ftruncate(fd_, size);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // A descriptor opened read-only cannot be cut: DOS calls that access denied.
    const int number = (errno == EBADF || errno == EINVAL)
                           ? dos_error::kAccessDenied
                           : DosErrorFromErrno(errno, IoDirection::kWrite);
    throw RunTimeError(number, host_path_);
  }
}

// Keeps a reference, so the TypedFile must outlive the lock. When this constructor throws, the
// destructor does not run and nothing is unlocked.
TypedFile::ExclusiveLock::ExclusiveLock(TypedFile& file) : file_(file) {
  if (file_.fd_ < 0) throw RunTimeError(dos_error::kFileNotOpen, file_.host_path_);
  // While another process holds it, the watched wait keeps the watchdog
  // running.
  if (!LockWholeFile(file_.fd_, file_.lock_wait_)) {
    // An exclusive lock needs a descriptor open for writing, so a kReadOnly file ends here with
    // EBADF.
    const int number =
        errno == EBADF ? dos_error::kAccessDenied : DosErrorFromErrno(errno, IoDirection::kWrite);
    throw RunTimeError(number, file_.host_path_);
  }
}

TypedFile::ExclusiveLock::~ExclusiveLock() {
  // A closed file has already let go of its lock.
  if (file_.fd_ >= 0) UnlockWholeFile(file_.fd_);
}

}  // namespace natal

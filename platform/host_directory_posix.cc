/*
 * Holds one open directory and replaces files in it through that descriptor, so later changes of
 * the working directory do not matter. Open must succeed before ReplaceFile is called; host_path_
 * then serves only to name files in errors, while the work itself goes through the file_beside
 * functions.
 */
#include "platform/host_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/file_beside.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

std::string UserName() {
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  return "uid " + std::to_string(geteuid());
}

}  // namespace

HostDirectory::~HostDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

std::string HostDirectory::Open(const std::string& host_path, std::string_view what) {
  if (fd_ >= 0) ::close(fd_);
  host_path_ = host_path;
  int fd;
  do {
    // An empty path is turned into ENOENT without calling open, so it ends in the same message as
    // a missing directory.
    fd = host_path.empty() ? (errno = ENOENT, -1)
                           : open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  fd_ = fd < 0 ? fd : KeepClearOfStandardIo(fd);
  const std::string named = std::string(what) + " " + host_path;
  if (fd_ < 0) return "Cannot use " + named + ": " + std::strerror(errno);
  // Asked now, so a directory the files cannot go into is told before any
  // work is done; a later failure is the file's own.
  if (faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    const int err = errno;
    std::string line = "Cannot write into " + named + ": " + std::strerror(err);
    if (err == EACCES || err == EPERM) {
      line += " (this program runs as user " + UserName() +
              ", who needs write access to the directory)";
    }
    ::close(fd_);
    // Back to -1, so neither the destructor nor another Open closes this number again.
    fd_ = -1;
    return line;
  }
  return {};
}

void HostDirectory::ReplaceFile(std::string_view name, std::string_view bytes) {
  const std::string target =
      host_path_ + (host_path_.ends_with('/') ? "" : "/") + std::string(name);
  RemoveStrayTemps(fd_, name);
  FileBeside file = CreateBeside(fd_, name);
  // Nothing has been written yet, so errno still tells why neither kind of file could be made.
  if (file.fd < 0) throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kOpen), target);
  if (const int err = WriteAndRename(fd_, file, name, bytes); err != 0) {
    throw RunTimeError(err, target);
  }
  // The rename itself lasts only once the directory is on disk.
  fsync(fd_);
}

}  // namespace natal

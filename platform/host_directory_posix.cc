#include "platform/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/decimal.h"
#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

int WriteError(int err) { return DosErrorFromErrno(err, IoDirection::kWrite); }

std::string UserName() {
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  return "uid " + std::to_string(geteuid());
}

// `<name>.new-<pid>-<n>`: a stray one tells whose it was.
std::string TempName(std::string_view name, unsigned n) {
  return std::string(name) + ".new-" + std::to_string(getpid()) + "-" + std::to_string(n);
}

unsigned NextTempNumber() {
  static unsigned counter = 0;
  return counter++;
}

// The pid or the count in a stray file's name: at most nine digits, or -1.
long NameNumber(std::string_view text) {
  constexpr std::int64_t kNineDigits = 999999999;
  return static_cast<long>(ParseDecimal(text, 0, kNineDigits, {.max_digits = 9}).value_or(-1));
}

// The temporary files of `name` that a run killed before its rename left,
// those whose writer (the pid in the name) is gone.
void RemoveStrayTemps(int dir_fd, std::string_view name) {
  const int listing_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* stream = fdopendir(listing_fd);
  if (stream == nullptr) {
    ::close(listing_fd);
    return;
  }
  const std::string prefix = std::string(name) + ".new-";
  std::vector<std::string> gone;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(prefix)) continue;
    const std::string_view rest = entry_name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || NameNumber(rest.substr(dash + 1)) < 0) continue;
    const long pid = NameNumber(rest.substr(0, dash));
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      gone.emplace_back(entry_name);
    }
  }
  closedir(stream);
  for (const std::string& stray : gone) unlinkat(dir_fd, stray.c_str(), 0);
}

// An unnamed file in the directory, or -1 with errno set where the file
// system has none (then a named one is made).
int CreateUnnamed(int dir_fd) {
  int fd;
  do {
    fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? fd : KeepClearOfStandardIo(fd);
}

// Gives the unnamed file its temporary name. False with errno set.
bool NameUnnamed(int dir_fd, int fd, std::string_view name, std::string& temp_name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = TempName(name, NextTempNumber());
    if (linkat(AT_FDCWD, self.c_str(), dir_fd, temp_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  temp_name.clear();  // the names tried belong to others
  return false;
}

// A named new file, created exclusively so no one else's is taken over.
int CreateNamed(int dir_fd, std::string_view name, std::string& temp_name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = TempName(name, NextTempNumber());
    int fd;
    do {
      fd = openat(dir_fd, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd = KeepClearOfStandardIo(fd);
      if (fd < 0) {
        const int err = errno;
        unlinkat(dir_fd, temp_name.c_str(), 0);
        errno = err;
      }
      return fd;
    }
    if (errno != EEXIST) break;
  }
  temp_name.clear();
  return -1;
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
    fd_ = -1;
    return line;
  }
  return {};
}

void HostDirectory::ReplaceFile(std::string_view name, std::string_view bytes) {
  const std::string target =
      host_path_ + (host_path_.ends_with('/') ? "" : "/") + std::string(name);
  RemoveStrayTemps(fd_, name);
  std::string temp_name;
  int fd = CreateUnnamed(fd_);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = CreateNamed(fd_, name, temp_name);
  if (fd < 0) throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kOpen), target);
  int err = 0;
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    err = WriteError(errno);
  } else if (unnamed && !NameUnnamed(fd_, fd, name, temp_name)) {
    err = WriteError(errno);
  }
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = WriteError(errno);
  if (err == 0 && renameat(fd_, temp_name.c_str(), fd_, std::string(name).c_str()) != 0) {
    err = WriteError(errno);
  }
  if (err != 0) {
    if (!temp_name.empty()) unlinkat(fd_, temp_name.c_str(), 0);
    throw RunTimeError(err, target);
  }
  // The rename itself lasts only once the directory is on disk.
  fsync(fd_);
}

}  // namespace natal

/*
 * Replaces a file's content by writing a new file in the same directory and renaming it over the
 * old one. CreateBeside tries an unnamed file first and falls back to a named one; the FileBeside
 * it returns carries the descriptor, the kind and any temporary name on to WriteAndRename, which
 * closes the descriptor on success and failure alike. RemoveStrayTemps clears what ended processes
 * left behind. The caller keeps ownership of dir_fd.
 */
#include "platform/file_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/decimal.h"
#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

int WriteError(int err) { return DosErrorFromErrno(err, IoDirection::kWrite); }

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

// An unnamed file in the directory, or -1 with errno set where the file
// system has none.
int CreateUnnamed(int dir_fd) {
  int fd;
  do {
    // No O_EXCL here: with O_TMPFILE it would forbid the later linkat that gives the file its
    // name.
    fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? fd : KeepClearOfStandardIo(fd);
}

// Gives the unnamed file its temporary name. False with errno set.
bool NameUnnamed(int dir_fd, int fd, std::string_view name, std::string& temp_name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = TempName(name, NextTempNumber());
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file
    // itself. linkat does not overwrite: a taken name gives EEXIST and the next number is tried.
    if (linkat(AT_FDCWD, self.c_str(), dir_fd, temp_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  temp_name.clear();  // the names tried belong to others
  return false;
}

// A named new file, for file systems without unnamed ones.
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

void RemoveStrayTemps(int dir_fd, std::string_view name) {
  // closedir also closes the descriptor given to fdopendir, so the listing gets its own and dir_fd
  // stays usable for the unlinks.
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
    // For A.TXT, the entry A.TXT.new-120-3 leaves 120-3: pid 120, count 3.
    const std::string_view rest = entry_name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || NameNumber(rest.substr(dash + 1)) < 0) continue;
    const long pid = NameNumber(rest.substr(0, dash));
    // Numbers up to 0 are caught first, since kill takes them as groups of processes. Signal 0
    // only probes; EPERM still means a live process, so its file stays.
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      gone.emplace_back(entry_name);
    }
  }
  closedir(stream);
  for (const std::string& stray : gone) unlinkat(dir_fd, stray.c_str(), 0);
}

FileBeside CreateBeside(int dir_fd, std::string_view name) {
  FileBeside file;
  file.fd = CreateUnnamed(dir_fd);
  file.unnamed = file.fd >= 0;
  if (!file.unnamed) file.fd = CreateNamed(dir_fd, name, file.temp_name);
  return file;
}

int WriteAndRename(int dir_fd, FileBeside& file, std::string_view name, std::string_view bytes) {
  int err = 0;
  if (!WriteAll(file.fd, bytes) || fsync(file.fd) != 0) {
    err = WriteError(errno);
  } else if (file.unnamed && !NameUnnamed(dir_fd, file.fd, name, file.temp_name)) {
    err = WriteError(errno);
  }
  // An earlier error is kept over one from close. EINTR does not count: Linux has released the
  // descriptor by then.
  if (::close(file.fd) != 0 && err == 0 && errno != EINTR) err = WriteError(errno);
  file.fd = -1;
  if (err == 0 &&
      renameat(dir_fd, file.temp_name.c_str(), dir_fd, std::string(name).c_str()) != 0) {
    err = WriteError(errno);
  }
  // An empty name means the file never got one, and closing it has already discarded it.
  if (err != 0 && !file.temp_name.empty()) unlinkat(dir_fd, file.temp_name.c_str(), 0);
  return err;
}

}  // namespace natal

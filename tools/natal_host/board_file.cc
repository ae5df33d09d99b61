#include "tools/natal_host/board_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos_path.h"
#include "platform/program_exit.h"

namespace natal::host {
namespace {

std::string ParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : "uid " + std::to_string(uid);
}

// The fix, for a file or folder this user may not use as the host needs
// (`what`: read, written, searched): the permission its owner lacks, or the
// user who may.
std::string AccessAdvice(const std::string& path, const struct stat& st, const char* what) {
  const std::string problem = path + " cannot be " + what + " by user " + RunningUser();
  if (st.st_uid == geteuid()) {
    const std::string bits = S_ISDIR(st.st_mode) ? "rwx" : std::string(what) == "read" ? "r" : "rw";
    return problem + ", its owner: chmod u+" + bits + " " + path;
  }
  return problem + ": run natal-host as its owner " + UserName(st.st_uid) +
         ", or make it this user's (chown " + UserName(geteuid()) + " " + path + ")";
}

}  // namespace

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

std::string RunningUser() {
  const uid_t uid = geteuid();
  const std::string number = "uid " + std::to_string(uid);
  const std::string name = UserName(uid);
  return name == number ? number : name + " (" + number + ")";
}

std::string BoardFileProblem(const std::string& path, int flags, int dos_error) {
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  struct stat st {};
  // A link is what the open meets only where it would follow one.
  const int found = (flags & O_NOFOLLOW) != 0 ? lstat(path.c_str(), &st) : stat(path.c_str(), &st);
  if (found == 0) {
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno != EROFS) {
      return AccessAdvice(path, st, "read");
    }
    if (writes && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      if (errno == EROFS) return path + " cannot be written (read-only file system)";
      return AccessAdvice(path, st, "written");
    }
  } else if (errno == ENOENT) {
    const std::string dir = ParentOf(path);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dir + " does not exist";
    if ((flags & O_CREAT) == 0) return path + " does not exist";
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      if (errno == EROFS) return dir + " cannot be written (read-only file system)";
      return AccessAdvice(dir, st, "written") + ", so " + path.substr(dir.size() + 1) +
             " cannot be made there";
    }
  } else if (errno == EACCES) {
    const std::string dir = ParentOf(path);
    if (stat(dir.c_str(), &st) == 0) return AccessAdvice(dir, st, "searched");
  }
  return path + ": " + DosErrorText(dos_error);
}

bool OpenBoardFile(const std::string& path, int flags, int* fd, std::string* err) {
  const OpenedFile opened = OpenRegularHostFile(path, flags);
  if (opened.fd < 0) {
    *err = BoardFileProblem(path, flags, opened.error);
    return false;
  }
  *fd = opened.fd;
  return true;
}

}  // namespace natal::host

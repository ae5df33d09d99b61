/*
 * Opens the board's files through the platform's open and, when that fails, turns the failure into
 * one line for the sysop. The reason is found by looking at the path again afterwards: its type,
 * this user's access to it, or else the state of its folder. That second look only explains a
 * failure and never decides whether a file opens.
 */
#include "tools/natal_host/board_file.h"

#include <fcntl.h>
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
  // For "/x" the slash is at 0 and substr would give an empty path, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The running user's name alone, for a command line ("bbs", "uid 1234").
std::string UserName() {
  const std::string user = RunningUser();
  return user.starts_with("user ") ? user.substr(5) : user;
}

// The fix, worded as the door words its own: for a file or folder this
// user may not use as the host needs (`what`: read, written, searched).
std::string AccessAdvice(const std::string& path, const char* what) {
  const std::string access = std::string(what) == "read" ? "read" : "write";
  return path + " cannot be " + what + " by " + RunningUser() + ": chown " + UserName() + " " +
         path + ", or give that user " + (std::string(what) == "searched" ? "search" : access) +
         " access to it";
}

}  // namespace

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

std::string BoardFileProblem(const std::string& path, int flags, int dos_error) {
  // O_RDONLY is 0 and cannot be tested as a bit, hence the mask: O_RDWR | O_CREAT counts as
  // writing.
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  struct stat st {};
  // A link is what the open meets only where it would follow one.
  const int found = (flags & O_NOFOLLOW) != 0 ? lstat(path.c_str(), &st) : stat(path.c_str(), &st);
  if (found == 0) {
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    // AT_EACCESS checks the effective user, as open() does; the default would check the real one.
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno != EROFS) {
      return AccessAdvice(path, "read");
    }
    if (writes && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      if (errno == EROFS) return path + " cannot be written (read-only file system)";
      return AccessAdvice(path, "written");
    }
  } else if (errno == ENOENT) {
    const std::string dir = ParentOf(path);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dir + " does not exist";
    if ((flags & O_CREAT) == 0) return path + " does not exist";
    // Making a new name in a folder takes both write and search permission on it.
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      if (errno == EROFS) return dir + " cannot be written (read-only file system)";
      return path + " does not exist, and " + RunningUser() + " cannot create it in " + dir +
             ": chown " + UserName() + " " + dir + ", or give that user write access to it";
    }
  } else if (errno == EACCES) {
    const std::string dir = ParentOf(path);
    // This stat succeeds only if every folder above can be searched, so the refusal is this
    // folder's own; otherwise the cause lies higher up and the DOS error's text has to do.
    if (stat(dir.c_str(), &st) == 0) return AccessAdvice(dir, "searched");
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

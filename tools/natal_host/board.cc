/*
 * Checks and prepares a board directory, then claims it for one running host. OpenBoard resolves
 * the path, reads the door's configuration, and creates the board files and the nodes folder where
 * they are absent. LockBoard puts its lock file in that folder, so it has to run after OpenBoard
 * has succeeded. Failures come back as false with a sentence for the sysop in `err`.
 */
#include "tools/natal_host/board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/quickbbs_records.h"
#include "platform/ascii.h"
#include "platform/descriptor.h"
#include "platform/dos_text.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"
#include "tools/natal_host/board_file.h"
#include "tools/natal_host/node_files.h"

namespace natal::host {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first `count` lines of a text file, read as the door reads them.
bool ReadLines(const std::string& path, std::size_t count, std::vector<std::string>* lines,
               std::string* err) {
  TextReader reader;
  if (const int dos_error = reader.TryOpenHostFile(path); dos_error != 0) {
    *err = BoardFileProblem(path, O_RDONLY, dos_error);
    return false;
  }
  try {
    while (lines->size() < count) lines->push_back(reader.ReadLine(kTextLimit));
    reader.Close();
  } catch (const RunTimeError& failed) {
    *err = failed.ReportLine();
    return false;
  }
  return true;
}

bool EnsureFile(const std::string& path, std::string* err) {
  int fd = -1;
  // Without O_TRUNC an existing file keeps its contents; an absent one is created empty.
  if (!OpenBoardFile(path, O_WRONLY | O_CREAT | O_APPEND, &fd, err)) return false;
  close(fd);
  return true;
}

bool EnsureDirectory(const std::string& path, std::string* err) {
  if (mkdir(path.c_str(), kNodeFolderMode) == 0) {
    // The umask can take bits from mkdir's mode, so chmod sets it in full. A folder that was there
    // before keeps its own mode.
    chmod(path.c_str(), kNodeFolderMode);
  } else if (errno != EEXIST) {
    *err = errno == EACCES ? BoardFileProblem(path, O_WRONLY | O_CREAT, dos_error::kAccessDenied)
                           : Reason(path, errno);
    return false;
  }
  // EEXIST also comes back when a plain file has the name.
  if (!IsDirectory(path)) {
    *err = path + ": not a directory";
    return false;
  }
  return true;
}

bool Refuse(const std::string& reason, std::string* err) {
  *err = reason;
  return false;
}

// The pid in the lock file of the host that holds it, for the sysop.
std::string HolderPid(int fd) {
  char text[32] = {};
  const ssize_t n = ReadAllAt(fd, text, sizeof text - 1, 0);
  std::string pid(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  // "4711\n" becomes "4711". With nothing but blanks or line ends, find_last_not_of gives npos,
  // which plus 1 is 0, so the whole text goes and the pid is empty.
  pid.erase(pid.find_last_not_of("\r\n ") + 1);
  return pid;
}

}  // namespace

bool OpenBoard(const std::string& dir, Board* board, std::string* err) {
  if (!IsDirectory(dir)) return Refuse("board directory " + dir + " does not exist", err);
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return Refuse(Reason(dir, errno), err);
  // The absolute path stays good if the working directory changes later. The buffer realpath
  // allocated is freed once copied.
  board->dir = real;
  free(real);
  const std::string config = board->door_dir() + "/Natal-K.Cfg";
  std::vector<std::string> lines;
  if (!ReadLines(config, 3, &lines, err)) return false;
  // Every node's door finds its own drop file on drive Q:.
  if (lines[0] != "Q:\\" && lines[0] != "q:\\") {
    return Refuse(config + ": line 1 must be Q:\\ (each node's files are drive Q:)", err);
  }
  board->board_name = !lines[2].empty() ? lines[2] : "Natal Host BBS";
  if (!IsDirectory(board->qbbs_dir())) return Refuse("no qbbs directory in " + board->dir, err);
  for (const std::string_view name : {users_bbs::kFileName, system_log::kFileName}) {
    if (!EnsureFile(board->qbbs_dir() + "/" + UpperCase(name), err)) return false;
  }
  return EnsureDirectory(board->dir + "/nodes", err);
}

bool LockBoard(const Board& board, int* fd, std::string* err) {
  const std::string path = board.dir + "/nodes/natal-host.lock";
  // Never a link: the pid written would land in the file it leads to.
  if (!OpenBoardFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, fd, err)) return false;
  struct stat st {};
  // O_NOFOLLOW stops symbolic links but not hard links, so the link count is checked before
  // anything is truncated or written.
  if (fstat(*fd, &st) != 0 || st.st_nlink != 1) {
    close(*fd);
    return Refuse(path + ": not a file of its own (" + std::to_string(st.st_nlink) +
                      " hard links to it); remove it, and the host makes its own",
                  err);
  }
  if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since reading the pid and closing may change errno.
    const int failure = errno;
    const std::string pid = HolderPid(*fd);
    close(*fd);
    if (failure != EWOULDBLOCK) return Refuse(Reason(path, failure), err);
    return Refuse("board " + board.dir + " is served by another natal-host already (" +
                      (pid.empty() ? std::string("its pid not written yet") : "pid " + pid) +
                      ", see " + path + "); one host per board",
                  err);
  }
  // Emptied only once the lock is held, so a running host's pid survives a second start. Without
  // it, "99\n" over "12345\n" would leave "45\n" behind.
  if (ftruncate(*fd, 0) != 0 || !WriteAll(*fd, std::to_string(getpid()) + "\n")) {
    const int failure = errno;
    close(*fd);
    return Refuse(Reason(path, failure), err);
  }
  // The lock lasts while `fd` stays open, so the caller has to keep it for as long as it serves
  // the board.
  return true;
}

}  // namespace natal::host

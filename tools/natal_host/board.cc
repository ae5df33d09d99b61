#include "tools/natal_host/board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/counted_string.h"
#include "common/quickbbs_records.h"
#include "platform/ascii.h"
#include "platform/descriptor.h"
#include "platform/dos_text.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"
#include "tools/natal_host/log.h"

namespace natal::host {
namespace {

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens a file of the board without ever waiting: a FIFO or a device put in
// its place would otherwise hold the host in open() for good. Anything but
// a regular file is refused. -1 with `error` set.
int OpenRegular(const std::string& path, int flags, std::string& error) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = errno == ENXIO ? path + ": not a regular file" : Reason(path, errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = path + ": not a regular file";
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The first `count` lines of a text file, read as the door reads them.
std::vector<std::string> ReadLines(const std::string& path, std::size_t count, std::string& error) {
  std::vector<std::string> lines;
  TextReader reader;
  if (const int dos_error = reader.TryOpenHostFile(path); dos_error != 0) {
    // Readable, as asked before: what refuses it is its kind.
    error =
        path + ": " +
        (dos_error == dos_error::kAccessDenied ? "not a regular file" : DosErrorText(dos_error));
    return lines;
  }
  try {
    while (lines.size() < count) lines.push_back(reader.ReadLine(kTextLimit));
    reader.Close();
  } catch (const RunTimeError& failed) {
    error = path + ": " + DosErrorText(failed.number());
  }
  return lines;
}

std::string EnsureFile(const std::string& path) {
  std::string error;
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_APPEND, error);
  if (fd < 0) return error;
  close(fd);
  return {};
}

// The nodes folder and each node's: 0755 whatever the umask, so that the
// door (which may run as another user) can always read its drive Q:.
constexpr mode_t kFolderMode = 0755;

std::string EnsureDirectory(const std::string& path) {
  if (mkdir(path.c_str(), kFolderMode) == 0) {
    chmod(path.c_str(), kFolderMode);
  } else if (errno != EEXIST) {
    return Reason(path, errno);
  }
  if (!IsDirectory(path)) return path + ": not a directory";
  return {};
}

// A node file, by its name in the node's folder `dir`; `shown` is its whole
// path, for errors.
struct NodeFile {
  int dir;
  std::string name;
  std::string shown;
};

NodeFile InNode(int dir, const std::string& node_path, const std::string& name) {
  return {dir, name, node_path + "/" + name};
}

std::string Remove(const NodeFile& file) {
  if (unlinkat(file.dir, file.name.c_str(), 0) != 0 && errno != ENOENT) {
    return Reason(file.shown, errno);
  }
  return {};
}

// Opens `file` as a new empty file, after removing whatever stood there
// (so a FIFO, a device or a link in its place can neither block nor
// redirect the write). Returns the descriptor, or -1 with `error` set.
int CreateFresh(const NodeFile& file, std::string& error) {
  error = Remove(file);
  if (!error.empty()) return -1;
  const int fd = openat(file.dir, file.name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) error = Reason(file.shown, errno);
  return fd;
}

std::string WriteFile(const NodeFile& file, const std::string& data) {
  std::string error;
  const int fd = CreateFresh(file, error);
  if (fd < 0) return error;
  if (!WriteAll(fd, data)) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error.empty() ? error : file.shown + ": " + error;
}

std::string Link(const std::string& target, const NodeFile& link) {
  if (std::string error = Remove(link); !error.empty()) return error;
  if (symlinkat(target.c_str(), link.dir, link.name.c_str()) != 0) {
    return Reason(link.shown, errno);
  }
  return {};
}

std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a file";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// Opens node n's folder in `nodes` without following a link: whatever
// stands at its name and is no directory (a link to the board's QuickBBS
// folder would have the node's files made over the board's own) is
// removed, never what it leads to, and a directory made in its place.
// The descriptor, or -1 with `error` set.
int OpenNodeFolder(int nodes, const std::string& name, const std::string& shown,
                   std::string& error) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // A few rounds at most: something put back in the moment between the
  // removal and the mkdir is cleared again, but never for ever.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = openat(nodes, name.c_str(), kFlags);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {
      if (mkdirat(nodes, name.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        error = Reason(shown, errno);
        return -1;
      }
      const int made = openat(nodes, name.c_str(), kFlags);
      if (made >= 0) {
        fchmod(made, kFolderMode);
        return made;
      }
      continue;
    }
    struct stat st {};
    if ((errno != ELOOP && errno != ENOTDIR) ||
        fstatat(nodes, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = Reason(shown, errno);
      return -1;
    }
    if (S_ISDIR(st.st_mode)) continue;
    if (unlinkat(nodes, name.c_str(), 0) != 0 && errno != ENOENT) {
      error = Reason(shown, errno);
      return -1;
    }
    Log(shown + ": " + KindOf(st.st_mode) + ", replaced by a directory");
  }
  error = shown + ": cannot be made a directory";
  return -1;
}

// A counted string of `width` characters at `offset`: length byte, text,
// and the zeros the record had.
void PutCounted(std::string& record, std::size_t offset, std::string_view text, std::size_t width) {
  PutCountedText(reinterpret_cast<std::uint8_t*>(record.data() + offset), width, text);
}

std::string TextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// USERS.BBS is read in blocks of records: one system call per record made
// a large user file cost a second per caller.
constexpr std::size_t kBlockRecords = 256;

// The whole records in the file now, or an errno.
int CountUsers(int fd, std::size_t& count) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  count = static_cast<std::size_t>(st.st_size) / users_bbs::kRecordSize;
  return 0;
}

// Part of a record at the end (a write cut short by a full disk) is cut
// off, so the file is whole records again for every reader. Under the
// lock. 0 or an errno.
int CutToWholeRecords(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  const off_t whole = st.st_size - st.st_size % static_cast<off_t>(users_bbs::kRecordSize);
  if (whole == st.st_size) return 0;
  while (ftruncate(fd, whole) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Up to `records` records from record `first` into `block`; `whole` is
// how many of them the file holds whole. 0 or an errno.
int ReadRecords(int fd, std::size_t first, std::size_t records, std::string& block,
                std::size_t& whole) {
  const ssize_t n = ReadAllAt(fd, block.data(), records * users_bbs::kRecordSize,
                              static_cast<off_t>(first * users_bbs::kRecordSize));
  if (n < 0) return errno;
  whole = static_cast<std::size_t>(n) / users_bbs::kRecordSize;
  return 0;
}

struct UserScan {
  std::size_t end = 0;     // records were looked at up to here
  std::size_t found = 0;   // the name's record, or `end`
  bool cut_short = false;  // the file ended before the `end` asked for
  std::string last;        // the last record looked at
};

// Looks for `wanted` (upper case) in records [first, end). 0 or an errno.
int ScanUsers(int fd, const std::string& wanted, std::size_t first, std::size_t end,
              std::string& block, UserScan& scan) {
  scan = UserScan{.end = end, .found = end, .cut_short = false, .last = {}};
  for (std::size_t at = first; at < end; at += kBlockRecords) {
    const std::size_t records = std::min(kBlockRecords, end - at);
    std::size_t whole = 0;
    if (const int err = ReadRecords(fd, at, records, block, whole); err != 0) return err;
    for (std::size_t i = 0; i < whole; ++i) {
      if (UsersBbsRecordView(reinterpret_cast<const std::uint8_t*>(block.data()) +
                             i * users_bbs::kRecordSize)
              .HoldsName(wanted)) {
        scan.found = at + i;
        return 0;
      }
    }
    if (whole > 0)
      scan.last.assign(block.data() + (whole - 1) * users_bbs::kRecordSize, users_bbs::kRecordSize);
    if (whole < records) {  // the file shrank under a foreign writer
      scan.end = scan.found = at + whole;
      scan.cut_short = true;
      return 0;
    }
  }
  return 0;
}

// Under the lock: where the name is now (`now.found < now.end`), or where
// its record goes (`now.found == now.end`, after the last whole record),
// from `early`, a scan made without the lock. Only what may have changed
// since is read again; a file that changed otherwise than by appends is
// scanned again in full. 0 or an errno.
int FindLocked(int fd, const std::string& wanted, const UserScan& early, std::string& block,
               UserScan& now) {
  std::size_t count = 0;
  if (const int err = CountUsers(fd, count); err != 0) return err;
  if (early.found < early.end) {
    // Still there, unless a foreign tool rewrote the record since.
    if (const int err = ScanUsers(fd, wanted, early.found, early.found + 1, block, now); err != 0) {
      return err;
    }
    if (now.found < now.end) return 0;
  } else if (!early.cut_short && count >= early.end) {
    // The last record scanned, unchanged, shows the scanned ones still
    // stand where they were read; an append read half-written, or a file
    // packed and refilled, shows here.
    bool kept = early.end == 0;
    if (!kept) {
      std::size_t whole = 0;
      if (const int err = ReadRecords(fd, early.end - 1, 1, block, whole); err != 0) return err;
      kept = whole == 1 && block.compare(0, users_bbs::kRecordSize, early.last) == 0;
    }
    if (kept) return ScanUsers(fd, wanted, early.end, count, block, now);
  }
  return ScanUsers(fd, wanted, 0, count, block, now);
}

}  // namespace

std::string OpenBoard(const std::string& dir, Board& board) {
  if (!IsDirectory(dir)) return "board directory " + dir + " does not exist";
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return Reason(dir, errno);
  board.dir = real;
  free(real);
  const std::string config = board.door_dir() + "/Natal-K.Cfg";
  if (access(config.c_str(), R_OK) != 0) return "no readable " + config + " on the board";
  std::string error;
  const std::vector<std::string> lines = ReadLines(config, 3, error);
  if (!error.empty()) return error;
  // Every node's door finds its own drop file on drive Q:.
  if (lines[0] != "Q:\\" && lines[0] != "q:\\") {
    return config + ": line 1 must be Q:\\ (each node's files are drive Q:)";
  }
  board.board_name = !lines[2].empty() ? lines[2] : "Natal Host BBS";
  if (!IsDirectory(board.qbbs_dir())) return "no qbbs directory in " + board.dir;
  for (const std::string_view name : {users_bbs::kFileName, system_log::kFileName}) {
    error = EnsureFile(board.qbbs_dir() + "/" + UpperCase(name));
    if (!error.empty()) return error;
  }
  return EnsureDirectory(board.dir + "/nodes");
}

int LockBoard(const Board& board, std::string& error) {
  const std::string path = board.dir + "/nodes/natal-host.lock";
  const int fd = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, error);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (err != EWOULDBLOCK) {
      error = Reason(path, err);
      return -1;
    }
    std::string pid(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    pid.erase(pid.find_last_not_of("\r\n ") + 1);
    error = "board " + board.dir + " is served by another natal-host already (" +
            (pid.empty() ? std::string("its pid not written yet") : "pid " + pid) + ", see " +
            path + "); one host per board";
    return -1;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    error = Reason(path, errno);
    close(fd);
    return -1;
  }
  return fd;
}

std::string KeepUserRecord(const Board& board, const std::string& name, int& record_number) {
  const std::string path = board.qbbs_dir() + "/" + UpperCase(users_bbs::kFileName);
  std::string error;
  const int fd = OpenRegular(path, O_RDWR | O_CREAT, error);
  if (fd < 0) return error;
  const std::string wanted = UpperCase(name);
  std::string block(kBlockRecords * users_bbs::kRecordSize, '\0');
  // The long part without the lock, so that nodes enrolling at once scan
  // side by side; under the lock only what may have changed since is read.
  std::size_t count = 0;
  UserScan early;
  UserScan now;
  int err = CountUsers(fd, count);
  if (err == 0) err = ScanUsers(fd, wanted, 0, count, block, early);
  if (err == 0) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // No retry on EINTR: a signal is how the caller bounds the wait.
    if (fcntl(fd, F_SETLKW, &lock) != 0) {
      error =
          errno == EINTR ? path + ": locked by another program for too long" : Reason(path, errno);
    } else {
      err = CutToWholeRecords(fd);
      if (err == 0) err = FindLocked(fd, wanted, early, block, now);
      if (err == 0 && now.found == now.end) {
        std::string fresh(users_bbs::kRecordSize, '\0');
        PutCounted(fresh, users_bbs::kNameOffset, name, users_bbs::kNameWidth);
        // After the last whole record, so a torn tail never shifts the file.
        const ssize_t n = pwrite(fd, fresh.data(), fresh.size(),
                                 static_cast<off_t>(now.end * users_bbs::kRecordSize));
        if (n != static_cast<ssize_t>(fresh.size())) error = path + ": short write";
      }
      lock.l_type = F_UNLCK;
      fcntl(fd, F_SETLK, &lock);
    }
  }
  if (err != 0) error = Reason(path, err);
  // Out of the lock: nodes that append at once sync side by side. A node
  // that found its record syncs too, as that record may be another node's
  // append whose sync has not ended yet; the door must find it on disk.
  if (error.empty() && fsync(fd) != 0) error = Reason(path, errno);
  record_number = static_cast<int>(now.found) + 1;
  close(fd);
  return error;
}

std::string DropFileText(const Board& board, const NodeCall& call) {
  const std::vector<std::string> lines = {
      UpperCase(board.board_name),
      "SYSOP",
      "",
      "COM1",
      // A speed the door's status bar knows; a socket has none.
      "19200 BAUD,N,8,1",
      "0",
      UpperCase(call.caller.first_name),
      UpperCase(call.caller.last_name),
      UpperCase(call.caller.location),
      call.caller.ansi ? "1" : "0",
      std::to_string(call.security_level),
      std::to_string(call.minutes),
  };
  return TextLines(lines);
}

std::string Door32Text(const NodeCall& call) {
  const std::string name = CapitaliseName(FullName(call.caller));
  return TextLines({
      "2",  // telnet
      std::to_string(kDoorLineFd),
      "19200",  // as the DORINFO1.DEF says: a socket has no speed
      "natal-host",
      std::to_string(call.user_record),
      name,  // real name
      name,  // alias: the host knows callers by their real names
      std::to_string(call.security_level),
      std::to_string(call.minutes),
      call.caller.ansi ? "1" : "0",
      std::to_string(call.node),
  });
}

namespace {

// The node's files in its open folder `dir`.
std::string WriteNodeFiles(const Board& board, const NodeCall& call, int dir) {
  const std::string path = board.node_dir(call.node);
  if (call.drop == DropKind::kDoor32) {
    // A DOOR32 door uses the QuickBBS files it finds: an earlier call's
    // must not be there.
    for (const std::string_view file :
         {dorinfo::kFileName, sys_info::kFileName, exit_info::kFileName, users_bbs::kFileName,
          system_log::kFileName}) {
      if (std::string error = Remove(InNode(dir, path, UpperCase(file))); !error.empty())
        return error;
    }
    return WriteFile(InNode(dir, path, "DOOR32.SYS"), Door32Text(call));
  }
  std::string sysinfo(sys_info::kRecordSize, '\0');
  PutCounted(sysinfo, sys_info::kLastCallerOffset, CapitaliseName(FullName(call.caller)),
             sys_info::kLastCallerWidth);
  for (const auto& [file, data] :
       {std::pair<std::string_view, std::string>{dorinfo::kFileName, DropFileText(board, call)},
        {sys_info::kFileName, sysinfo},
        {exit_info::kFileName, std::string(exit_info::kRecordSize, '\0')}}) {
    if (std::string error = WriteFile(InNode(dir, path, UpperCase(file)), data); !error.empty())
      return error;
  }
  for (const std::string_view door_name : {users_bbs::kFileName, system_log::kFileName}) {
    const std::string file = UpperCase(door_name);
    std::string error = Link(board.qbbs_dir() + "/" + file, InNode(dir, path, file));
    if (!error.empty()) return error;
  }
  return Remove(InNode(dir, path, "DOOR32.SYS"));
}

}  // namespace

std::string PrepareNode(const Board& board, const NodeCall& call, int& output) {
  output = -1;
  const std::string nodes_path = board.dir + "/nodes";
  // The nodes folder itself may be a link (to a RAM disk, say): the
  // sysop's choice. A node's folder within it is the host's own.
  const int nodes = open(nodes_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (nodes < 0) return Reason(nodes_path, errno);
  std::string error;
  const int dir =
      OpenNodeFolder(nodes, std::to_string(call.node), board.node_dir(call.node), error);
  close(nodes);
  if (dir < 0) return error;
  error = WriteNodeFiles(board, call, dir);
  if (error.empty())
    output = CreateFresh(InNode(dir, board.node_dir(call.node), "door.out"), error);
  close(dir);
  return error;
}

}  // namespace natal::host

#include "tools/natal_host/node_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/counted_string.h"
#include "common/quickbbs_records.h"
#include "platform/ascii.h"
#include "platform/descriptor.h"
#include "platform/program_exit.h"
#include "tools/natal_host/board_file.h"
#include "tools/natal_host/log.h"

namespace natal::host {
namespace {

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

bool Remove(const NodeFile& file, std::string* err) {
  if (unlinkat(file.dir, file.name.c_str(), 0) != 0 && errno != ENOENT) {
    *err = Reason(file.shown, errno);
    return false;
  }
  return true;
}

// Opens `file` as a new empty file, after removing whatever stood there
// (so a FIFO, a device or a link in its place can neither block nor
// redirect the write), and sets `fd`. False with `err` set.
bool CreateFresh(const NodeFile& file, int* fd, std::string* err) {
  if (!Remove(file, err)) return false;
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  *fd = openat(file.dir, file.name.c_str(), kFlags, 0666);
  if (*fd < 0) {
    *err = errno == EACCES ? BoardFileProblem(file.shown, kFlags, dos_error::kAccessDenied)
                           : Reason(file.shown, errno);
    return false;
  }
  return true;
}

bool WriteFile(const NodeFile& file, const std::string& data, std::string* err) {
  int fd = -1;
  if (!CreateFresh(file, &fd, err)) return false;
  bool ok = WriteAll(fd, data);
  int failure = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) *err = Reason(file.shown, failure);
  return ok;
}

bool Link(const std::string& target, const NodeFile& link, std::string* err) {
  if (!Remove(link, err)) return false;
  if (symlinkat(target.c_str(), link.dir, link.name.c_str()) != 0) {
    *err = Reason(link.shown, errno);
    return false;
  }
  return true;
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
// Sets `fd`; false with `err` set.
bool OpenNodeFolder(int nodes, const std::string& name, const std::string& shown, int* fd,
                    std::string* err) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // A few rounds at most: something put back in the moment between the
  // removal and the mkdir is cleared again, but never for ever.
  for (int attempt = 0; attempt < 3; ++attempt) {
    *fd = openat(nodes, name.c_str(), kFlags);
    if (*fd >= 0) return true;
    if (errno == ENOENT) {
      if (mkdirat(nodes, name.c_str(), kNodeFolderMode) != 0 && errno != EEXIST) {
        *err = errno == EACCES
                   ? BoardFileProblem(shown, O_WRONLY | O_CREAT, dos_error::kAccessDenied)
                   : Reason(shown, errno);
        return false;
      }
      *fd = openat(nodes, name.c_str(), kFlags);
      if (*fd >= 0) {
        fchmod(*fd, kNodeFolderMode);
        return true;
      }
      continue;
    }
    struct stat st {};
    if ((errno != ELOOP && errno != ENOTDIR) ||
        fstatat(nodes, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *err = Reason(shown, errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) continue;
    if (unlinkat(nodes, name.c_str(), 0) != 0 && errno != ENOENT) {
      *err = Reason(shown, errno);
      return false;
    }
    Log(shown + ": " + KindOf(st.st_mode) + ", replaced by a directory");
  }
  *err = shown + ": cannot be made a directory";
  return false;
}

// A counted string of `width` characters at `offset`: length byte, text,
// and the zeros the record had.
void PutCounted(std::string& record, std::size_t offset, std::string_view text, std::size_t width) {
  PutCountedText(reinterpret_cast<std::uint8_t*>(record.data() + offset), width, text);
}

// The files QuickBBS keeps beside DORINFO1.DEF.
constexpr std::string_view kQuickBbsFiles[] = {sys_info::kFileName, exit_info::kFileName,
                                               users_bbs::kFileName, system_log::kFileName};

// Only this call's files: another kind's drop file, or the QuickBBS files
// of an earlier call, would tell the door of a caller not on line.
bool RemoveOtherKinds(const NodeCall& call, int dir, const std::string& path, std::string* err) {
  for (const DropKindInfo& other : DropKinds()) {
    if (other.kind != call.drop && !Remove(InNode(dir, path, UpperCase(other.file)), err)) {
      return false;
    }
  }
  if (call.drop == DropKind::kQuickBbs) return true;
  for (const std::string_view file : kQuickBbsFiles) {
    if (!Remove(InNode(dir, path, UpperCase(file)), err)) return false;
  }
  return true;
}

// SYSINFO.BBS naming this caller, a zeroed EXITINFO.BBS, and links to the
// board's USERS.BBS and SYSTEM.LOG.
bool WriteQuickBbsFiles(const Board& board, const NodeCall& call, int dir, const std::string& path,
                        std::string* err) {
  std::string sysinfo(sys_info::kRecordSize, '\0');
  PutCounted(sysinfo, sys_info::kLastCallerOffset, CapitaliseName(FullName(call.caller)),
             sys_info::kLastCallerWidth);
  for (const auto& [file, data] :
       {std::pair<std::string_view, std::string>{sys_info::kFileName, sysinfo},
        {exit_info::kFileName, std::string(exit_info::kRecordSize, '\0')}}) {
    if (!WriteFile(InNode(dir, path, UpperCase(file)), data, err)) return false;
  }
  for (const std::string_view door_name : {users_bbs::kFileName, system_log::kFileName}) {
    const std::string file = UpperCase(door_name);
    if (!Link(board.qbbs_dir() + "/" + file, InNode(dir, path, file), err)) return false;
  }
  return true;
}

// The node's files in its open folder `dir`.
bool WriteNodeFiles(const Board& board, const NodeCall& call, int dir, std::string* err) {
  const std::string path = board.node_dir(call.node);
  if (!RemoveOtherKinds(call, dir, path, err) ||
      !WriteFile(InNode(dir, path, UpperCase(InfoOf(call.drop).file)), DropText(board, call),
                 err)) {
    return false;
  }
  return call.drop != DropKind::kQuickBbs || WriteQuickBbsFiles(board, call, dir, path, err);
}

}  // namespace

bool PrepareNode(const Board& board, const NodeCall& call, int* output, int* folder,
                 std::string* err) {
  *output = -1;
  *folder = -1;
  const std::string nodes_path = board.dir + "/nodes";
  // The nodes folder itself may be a link (to a RAM disk, say): the
  // sysop's choice. A node's folder within it is the host's own.
  const int nodes = open(nodes_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (nodes < 0) {
    *err = Reason(nodes_path, errno);
    return false;
  }
  int dir = -1;
  const bool opened =
      OpenNodeFolder(nodes, std::to_string(call.node), board.node_dir(call.node), &dir, err);
  close(nodes);
  if (!opened) return false;
  if (!WriteNodeFiles(board, call, dir, err) ||
      !CreateFresh(InNode(dir, board.node_dir(call.node), "door.out"), output, err)) {
    close(dir);
    return false;
  }
  *folder = dir;
  return true;
}

}  // namespace natal::host

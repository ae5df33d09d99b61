#include "tools/natal_host/board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/descriptor.h"

namespace natal::host {
namespace {

constexpr std::size_t kUserRecordSize = 158;
constexpr std::size_t kSysInfoSize = 168;
constexpr std::size_t kExitInfoSize = 644;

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

// Lines of a DOS text file, CR LF or LF ended.
std::vector<std::string> ReadLines(const std::string& path, std::string& error) {
  std::vector<std::string> lines;
  const int fd = OpenRegular(path, O_RDONLY, error);
  if (fd < 0) return lines;
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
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

std::string EnsureDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return Reason(path, errno);
  if (!IsDirectory(path)) return path + ": not a directory";
  return {};
}

std::string WriteFile(const std::string& path, const std::string& data) {
  std::string error;
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, error);
  if (fd < 0) return error;
  error = WriteAll(fd, data) ? "" : std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error.empty() ? error : path + ": " + error;
}

// A Pascal string of `width` characters: length byte, text, zeros.
void PutCounted(std::string& record, std::size_t offset, const std::string& text,
                std::size_t width) {
  const std::size_t length = std::min(text.size(), width);
  record[offset] = static_cast<char>(length);
  record.replace(offset + 1, length, text.substr(0, length));
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Link(const std::string& target, const std::string& link) {
  if (unlink(link.c_str()) != 0 && errno != ENOENT) return Reason(link, errno);
  if (symlink(target.c_str(), link.c_str()) != 0) return Reason(link, errno);
  return {};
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
  const std::vector<std::string> lines = ReadLines(config, error);
  if (!error.empty()) return error;
  // Every node's door finds its own drop file on drive Q:.
  if (lines.empty() || (lines[0] != "Q:\\" && lines[0] != "q:\\")) {
    return config + ": line 1 must be Q:\\ (each node's files are drive Q:)";
  }
  board.board_name = lines.size() > 2 && !lines[2].empty() ? lines[2] : "Natal Host BBS";
  if (!IsDirectory(board.qbbs_dir())) return "no qbbs directory in " + board.dir;
  for (const char* name : {"/USERS.BBS", "/SYSTEM.LOG"}) {
    error = EnsureFile(board.qbbs_dir() + name);
    if (!error.empty()) return error;
  }
  return EnsureDirectory(board.dir + "/nodes");
}

std::string ProperName(const std::string& name) {
  std::string result = name;
  for (std::size_t i = 0; i < result.size(); ++i) {
    char& c = result[i];
    const bool starts_word = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
    if (starts_word && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!starts_word && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string KeepUserRecord(const Board& board, const std::string& name) {
  const std::string path = board.qbbs_dir() + "/USERS.BBS";
  std::string error;
  const int fd = OpenRegular(path, O_RDWR | O_CREAT, error);
  if (fd < 0) return error;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int rc;
  while ((rc = fcntl(fd, F_SETLKW, &lock)) != 0 && errno == EINTR) {
  }
  if (rc != 0) error = Reason(path, errno);
  struct stat st {};
  if (error.empty() && fstat(fd, &st) != 0) error = Reason(path, errno);
  const std::string wanted = Upper(name);
  bool found = false;
  const auto count = error.empty() ? static_cast<std::size_t>(st.st_size) / kUserRecordSize : 0;
  std::string record(kUserRecordSize, '\0');
  for (std::size_t i = 0; i < count && !found; ++i) {
    const ssize_t n =
        pread(fd, record.data(), kUserRecordSize, static_cast<off_t>(i * kUserRecordSize));
    if (n != static_cast<ssize_t>(kUserRecordSize)) break;
    const auto length = std::min<std::size_t>(static_cast<unsigned char>(record[0]), 35);
    found = Upper(record.substr(1, length)) == wanted;
  }
  if (error.empty() && !found) {
    std::string fresh(kUserRecordSize, '\0');
    PutCounted(fresh, 0, name, 35);
    // After the last whole record, so a torn tail never shifts the file.
    const ssize_t n =
        pwrite(fd, fresh.data(), fresh.size(), static_cast<off_t>(count * kUserRecordSize));
    if (n != static_cast<ssize_t>(fresh.size())) {
      error = path + ": short write";
    } else if (fsync(fd) != 0) {
      error = Reason(path, errno);
    }
  }
  close(fd);  // drops the lock
  return error;
}

std::string DropFileText(const Board& board, const NodeCall& call) {
  const std::vector<std::string> lines = {
      Upper(board.board_name),
      "SYSOP",
      "",
      "COM1",
      // A speed the door's status bar knows; a socket has none.
      "19200 BAUD,N,8,1",
      "0",
      Upper(call.caller.first_name),
      Upper(call.caller.last_name),
      Upper(call.caller.location),
      "1",
      std::to_string(call.security_level),
      std::to_string(call.minutes),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string PrepareNode(const Board& board, const NodeCall& call) {
  const std::string dir = board.node_dir(call.node);
  if (std::string error = EnsureDirectory(dir); !error.empty()) return error;
  std::string name = call.caller.first_name;
  if (!call.caller.last_name.empty()) name += " " + call.caller.last_name;
  std::string sysinfo(kSysInfoSize, '\0');
  PutCounted(sysinfo, 4, ProperName(name), 35);
  for (const auto& [file, data] :
       {std::pair<const char*, std::string>{"DORINFO1.DEF", DropFileText(board, call)},
        {"SYSINFO.BBS", sysinfo},
        {"EXITINFO.BBS", std::string(kExitInfoSize, '\0')}}) {
    if (std::string error = WriteFile(dir + "/" + file, data); !error.empty()) return error;
  }
  for (const char* file : {"USERS.BBS", "SYSTEM.LOG"}) {
    std::string error = Link(board.qbbs_dir() + "/" + file, dir + "/" + file);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace natal::host

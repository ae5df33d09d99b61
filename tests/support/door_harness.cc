/*
 * Builds a throwaway board directory and runs the door on it as a real child process, so that a
 * test can play both the caller and the sysop. The board's files are written first; then
 * DoorProcess forks the door, with its console on a pty or pipes and its serial line on a socket
 * pair or a descriptor the test gives. A pump thread gathers what the door sends on each side into
 * two strings under mutex_ and signals changed_, and the waiting calls look only at those strings.
 * WaitForExit() reaps the child and lets its last output arrive. The destructor stops the pump
 * before it closes the descriptors.
 */
#include "tests/support/door_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/birthday_bytes.h"
#include "tests/support/host_process.h"
#include "tests/support/qbbs_records.h"

extern char** environ;

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Serves as both the user id and the group id when the child gives up root.
constexpr uid_t kNobody = 65534;

// Replaces the whole file. A failed open leaves the stream in a failed state, so the single check
// after the write covers both steps.
void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, so a test cannot tell a missing file from
// an empty one by this.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// The file must exist already, as O_CREAT is not given. Start and length stay zero, which locks
// the whole file, and F_OFD_SETLK fails at once instead of waiting. Such a lock belongs to the
// open file description, not to the process, so it also conflicts with other opens in this process
// and survives their closing.
HeldLock::HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) close(fd_);
}

std::string NatalKPath() { return BuiltProgram("Natal-K"); }
std::string NatalEPath() { return BuiltProgram("Natal-E"); }

namespace {

bool IsDoorVariable(std::string_view entry) {
  return entry.starts_with("NATAL_COM") || entry.starts_with("NATAL_DRIVE_");
}

// The door's environment: ours without the door's own variables, a terminal
// type for its console, then the test's additions (which win).
std::vector<std::string> DoorEnvironment(const std::vector<std::string>& extra) {
  // getenv takes the first of two entries of a name: an inherited one that
  // the test sets again is left out.
  auto set_by_test = [&](std::string_view entry) {
    // The "=" is kept in the name, so that an added "AB=1" does not hide an inherited "A=2".
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& added : extra) {
      if (added.starts_with(name)) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (!IsDoorVariable(entry) && !entry.starts_with("TERM=") && !set_by_test(entry)) {
      env.emplace_back(entry);
    }
  }
  env.emplace_back("TERM=xterm");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// `name` as execvp finds it on the PATH of `env`; a name with a slash, or
// one found nowhere (the exec then fails), as it is.
std::string OnPath(const std::string& name, const std::vector<std::string>& env) {
  // The search is done here, before the fork, because execve does not look along PATH itself.
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/bin:/bin";
  for (const std::string& entry : env) {
    if (entry.starts_with("PATH=")) path = entry.substr(5);
  }
  // An empty entry means the current directory, as in a shell. With "/a::/b" the steps are 0 to 2
  // ("/a"), 3 to 3 (".") and 4 to 6 ("/b"); then `at` is 7, past the size of 6, and the loop ends.
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find(':', at), path.size());
    const std::string dir = end == at ? "." : path.substr(at, end - at);
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return name;
}

// The pointers lead into the strings of `words`, which must stay alive and unchanged until the
// exec. The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& word : words) out.push_back(word.data());
  out.push_back(nullptr);
  return out;
}

void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

constexpr fs::perms kEveryoneRuns = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;

// `program` copied into `dir` (made if need be), both open to everyone.
std::string CopyForEveryone(const std::string& program, const std::string& dir) {
  fs::create_directories(dir);
  // Set explicitly, because the umask may have taken bits from the mode the directory was made
  // with.
  fs::permissions(dir, kEveryoneRuns);
  const fs::path copy = fs::path(dir) / fs::path(program).filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, kEveryoneRuns);
  return copy.string();
}

// Why a user who is neither owner nor in the group cannot reach `path`
// (a directory on the way without search permission for others); empty
// when it can.
std::string WhyOthersCannotReach(const std::string& path) {
  const fs::path target = fs::absolute(path);
  fs::path dir = target.root_path();
  // Each directory is checked before the next part is added, so the last part itself is not: for
  // /tmp/b/bin/door the checks are /, /tmp, /tmp/b and /tmp/b/bin. A path that ends in a slash has
  // an empty last part, which brings its last directory into the check too.
  for (const fs::path& part : target.relative_path()) {
    struct stat s {};
    if (stat(dir.c_str(), &s) != 0) return "cannot stat " + dir.string();
    if ((s.st_mode & S_IXOTH) == 0) {
      // The mask leaves at most four octal digits, such as 1777, so the text and its null take
      // five of the eight bytes.
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.st_mode & 07777));
      return "user nobody cannot enter " + dir.string() + " (mode " + mode + ")";
    }
    dir /= part;
  }
  return "";
}

}  // namespace

std::string DropFileText(const DropFile& d) {
  std::string text;
  // The order here is the order of lines in the file, and the last line gets its line end like the
  // others.
  for (const std::string* line :
       {&d.bbs_name, &d.sysop_first, &d.sysop_last, &d.port, &d.baud, &d.line6, &d.first_name,
        &d.last_name, &d.location, &d.graphics, &d.security, &d.minutes}) {
    text += *line + d.line_end;
  }
  return text;
}

std::string Door32Text(const Door32Sys& d) {
  // The position of a line gives its meaning, so the lines a test cannot vary have to stay in
  // their places as well.
  const std::vector<std::string> lines{std::to_string(d.comm_type),
                                       std::to_string(d.handle),
                                       "38400",
                                       "Test Host 1.0",
                                       "1",
                                       d.name,
                                       d.alias,
                                       d.security,
                                       d.minutes,
                                       std::to_string(d.emulation),
                                       "1"};
  std::string text;
  for (const std::string& line : lines) text += line + d.line_end;
  return text;
}

DoorBoard::DoorBoard() {
  // mkdtemp writes the chosen name over the X's, so it needs a string of its own to change. The
  // directory it makes is open to its owner alone, which is why DoorProcess widens the mode before
  // it runs a door as nobody.
  std::string pattern = (fs::temp_directory_path() / "natal-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(qbbs_dir());
  fs::create_directories(door_dir());
}

DoorBoard::~DoorBoard() {
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void DoorBoard::WriteConfig(const std::string& quick_bbs, const std::string& flag,
                            const std::string& bbs_name) {
  // An empty `quick_bbs` stands for this board's own directory; a test passes another path to
  // point the door elsewhere.
  const std::string path = quick_bbs.empty() ? qbbs_dir() : quick_bbs;
  WriteDoorFile("Natal-K.Cfg", path + "\r\n" + flag + "\r\n" + bbs_name + "\r\n\r\n");
}

void DoorBoard::WriteDropFile(const DropFile& drop) {
  WriteQbbsFile("DORINFO1.DEF", DropFileText(drop));
}

void DoorBoard::WriteHostFiles(const std::string& last_caller, std::uint8_t want_chat,
                               const std::vector<std::string>& users) {
  WriteQbbsFile("SYSINFO.BBS", SysInfoRecord(last_caller));
  WriteQbbsFile("EXITINFO.BBS", ExitInfoRecord(want_chat));
  std::vector<std::string> records;
  for (const std::string& name : users) records.push_back(UserRecord(name));
  WriteQbbsFile("USERS.BBS", Join(records));
  WriteQbbsFile("SYSTEM.LOG", "");
}

void DoorBoard::WriteBirthdayFileWith(const std::string& name) {
  // Born on 1 January 1970: no birthday on most test days, and never asked.
  WriteDoorFile("Natal-K.Dat", RecordBytes(name, 1, 1, 70));
}

void DoorBoard::WriteQbbsFile(const std::string& name, std::string_view bytes) const {
  WriteBytes(qbbs_dir() + name, bytes);
}

void DoorBoard::WriteDoorFile(const std::string& name, std::string_view bytes) const {
  WriteBytes(door_dir() + name, bytes);
}

std::string DoorBoard::ReadQbbsFile(const std::string& name) const {
  return ReadBytes(qbbs_dir() + name);
}

std::string DoorBoard::ReadDoorFile(const std::string& name) const {
  return ReadBytes(door_dir() + name);
}

DoorProcess::DoorProcess(const DoorBoard& board, const DoorOptions& options) {
  // Only root can change to another user; under any other user the door runs as that user and none
  // of the checks below apply.
  const bool drop_root = options.as_nobody && geteuid() == 0;
  std::string program = options.program.empty() ? NatalKPath() : options.program;
  if (drop_root) {
    fs::permissions(board.root(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // The build may lie where nobody cannot go (a checkout in /root or in a
    // mktemp -d): the door runs from a copy on the board.
    program = CopyForEveryone(program, board.root() + "/bin");
    for (const std::string& path : {program, board.door_dir(), board.qbbs_dir()}) {
      // A directory above the board or the program may still be shut to nobody. That is a matter
      // of the machine and not of the door, so the reason is kept and no door is started.
      skip_reason_ = WhyOthersCannotReach(path);
      if (!skip_reason_.empty()) return;
    }
  }
  // line[0] is the door's end and line[1] the caller's. With a line given by the test line[1]
  // stays -1, so there is no caller side here, and without a COM port both stay -1.
  int line[2] = {-1, -1};
  if (options.com > 0 && options.given_line >= 0) {
    line[0] = options.given_line;
  } else if (options.com > 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
    ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    return;
  }
  // A small send buffer makes the door's line fill up after few bytes once the caller stops
  // reading.
  if (options.door_send_buffer > 0) {
    setsockopt(line[0], SOL_SOCKET, SO_SNDBUF, &options.door_send_buffer,
               sizeof options.door_send_buffer);
  }
  int slave = -1;
  int child_in = -1;  // the door's standard input when piped
  if (options.piped_stdio) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    // Written before the door starts: the input is small, so it fits in the
    // pipe, and the door cannot have gone before it arrives.
    const std::string& input = options.standard_input;
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      ADD_FAILURE() << "cannot fill the door's standard input";
    }
    // With the writing end closed the door meets end of file after the prepared input.
    close(in[1]);
    child_in = in[0];
    // In this mode `slave` is the writing end of the output pipe, and local_fd_ can only be read,
    // so LocalTypes() reports a failure.
    slave = out[1];
    local_fd_ = out[0];
  } else {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&local_fd_, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    child_in = slave;
  }
  // Nothing of ours may leak into this door or another test's door: a
  // leaked caller end would keep the line up after HangUp().
  SetCloseOnExec(local_fd_);
  SetCloseOnExec(slave);
  // Neither end may block: Pump() reads until the pipe is empty, and Wake() must return even when
  // it is full.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2";

  std::vector<std::string> extra = options.env;
  const int door_line_fd = options.line_fd >= 0 ? options.line_fd : line[0];
  // COM 1 with mode "m" on descriptor 7 gives NATAL_COM1=m:7. With an empty mode nothing is added,
  // and DoorEnvironment() has removed any inherited setting, so the door gets none unless the
  // test's own variables hold one.
  if (options.com > 0 && !options.line_mode.empty()) {
    extra.push_back("NATAL_COM" + std::to_string(options.com) + "=" + options.line_mode + ":" +
                    std::to_string(door_line_fd));
  }
  const int null_fd =
      options.standard_output_to_null ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  int dead_fd = -1;
  if (options.dead_pipe != DoorOptions::DeadPipe::kNone) {
    int dead[2];
    if (pipe2(dead, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    close(dead[0]);  // nobody will ever read it
    dead_fd = dead[1];
  }
  int full_fd = -1;
  if (options.full_standard_output != DoorOptions::FullPipe::kNone) {
    int full[2];
    if (pipe2(full, O_CLOEXEC | O_NONBLOCK) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    // Whole blocks fill the pipe quickly, but a non-blocking write of this size is refused when
    // less room is left; the single bytes after it use up the rest.
    const std::string block(4096, 'f');
    while (write(full[1], block.data(), block.size()) > 0) {
    }
    while (write(full[1], "f", 1) > 0) {
    }
    if (options.full_standard_output == DoorOptions::FullPipe::kBlocking) {
      // The flag belongs to the open file description, which the child shares, so clearing it here
      // decides how the door's own writes behave: they wait instead of failing with EAGAIN.
      fcntl(full[1], F_SETFL, fcntl(full[1], F_GETFL) & ~O_NONBLOCK);
    }
    // Kept open but not read until the destructor. If it were closed, the door would meet a broken
    // pipe instead of a full one.
    full_pipe_reader_ = full[0];
    full_fd = full[1];
  }
  const int child_out = options.dead_pipe == DoorOptions::DeadPipe::kStandardOutput ? dead_fd
                        : full_fd >= 0                                              ? full_fd
                        : null_fd >= 0                                              ? null_fd
                                                                                    : slave;
  // Errors still go to the local side when standard output is sent elsewhere, so LocalOutput() can
  // show them.
  const int child_err =
      options.dead_pipe == DoorOptions::DeadPipe::kStandardError ? dead_fd : slave;
  std::vector<std::string> env = DoorEnvironment(extra);
  std::vector<std::string> words{program};
  words.insert(words.end(), options.args.begin(), options.args.end());
  // A command takes the place of the program and its arguments together, so it must name the door
  // itself if it is to run it.
  if (!options.command.empty()) words = options.command;
  words[0] = OnPath(words[0], env);
  // Taken only after words[0] has its final value, since a later change could leave argv pointing
  // at freed memory.
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(env);
  const std::string cwd =
      options.working_directory.empty() ? board.door_dir() : options.working_directory;

  pid_ = fork();
  if (pid_ == 0) {
    // Only system calls from here on: the test process may have threads.
    setsid();
    // The setsid() above made the child a session leader without a terminal, which this call
    // requires. With the pty as its controlling terminal the door gets the hangup signal when
    // CloseLocal() closes the other end.
    ioctl(slave, TIOCSCTTY, 0);  // fails harmlessly on a pipe
    dup2(child_in, 0);
    dup2(child_out, 1);
    dup2(child_err, 2);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
    // clears the flag instead.
    if (line[0] >= 0 && door_line_fd != line[0]) {
      dup2(line[0], door_line_fd);  // a copy without close-on-exec
    } else if (line[0] >= 0) {
      fcntl(line[0], F_SETFD, 0);  // the door's end survives exec
    }
    // An ignored signal stays ignored across exec, so a test process that ignores SIGPIPE would
    // otherwise pass that on to the door.
    signal(SIGPIPE, SIG_DFL);
    // A door a test kills with SIGQUIT or SIGSEGV leaves no core file.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The user id goes last: once it is given up, the process may no longer change its groups. The
    // exit codes 125, 126 and 127 tell a failed change of user, directory and program apart in
    // WaitForExit().
    if (drop_root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(125);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent has to drop its copies of the door's ends, or the pump would not see either side
  // end when the door goes.
  close(slave);
  if (null_fd >= 0) close(null_fd);
  if (dead_fd >= 0) close(dead_fd);
  if (full_fd >= 0) close(full_fd);
  if (child_in != slave) close(child_in);
  // A line given by the test remains the test's to close.
  if (line[0] >= 0 && line[0] != options.given_line) close(line[0]);
  caller_fd_ = line[1];
  caller_open_ = caller_fd_ >= 0;
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  // Started last, when the descriptors and caller_open_ are set, so those assignments need no
  // lock.
  pump_ = std::thread([this] { Pump(); });
}

DoorProcess::~DoorProcess() {
  // An exit code of 0 or more means the child has been reaped. Its number may belong to another
  // process by then, so it must not be signalled.
  if (pid_ > 0 && exit_code_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  if (pump_.joinable()) pump_.join();
  for (int fd : {local_fd_, caller_fd_, wake_[0], wake_[1], full_pipe_reader_}) {
    if (fd >= 0) close(fd);
  }
}

void DoorProcess::Wake() {
  if (wake_[1] >= 0) {
    // A failed write may be ignored: if the pipe is full, the bytes in it wake the poll anyway.
    [[maybe_unused]] const ssize_t ignored = write(wake_[1], "w", 1);
  }
}

void DoorProcess::Pump() {
  std::array<char, 4096> buffer;
  for (;;) {
    std::array<pollfd, 3> fds{};
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // The local side is closed here, on the pump's own thread, so that no poll() can be holding
      // the descriptor when its number becomes free.
      if (close_local_ && local_fd_ >= 0) {
        close(local_fd_);
        local_fd_ = -1;
        local_open_ = false;
        changed_.notify_all();
      }
      // poll() skips an entry with a negative descriptor and leaves its revents at 0, so a closed
      // side stays in the array at no cost.
      fds[0] = pollfd{local_open_ ? local_fd_ : -1, POLLIN, 0};
      // While the caller is not reading, the bytes stay in the socket and in time block the door's
      // sending, as a stalled caller would.
      fds[1] = pollfd{caller_open_ && caller_reading_ ? caller_fd_ : -1, POLLIN, 0};
      fds[2] = pollfd{wake_[0], POLLIN, 0};
    }
    if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
    if (fds[2].revents != 0) {
      while (read(wake_[0], buffer.data(), buffer.size()) > 0) {
      }
    }
    for (int side = 0; side < 2; ++side) {
      // Any event leads to a read, a hangup too, because bytes may still be waiting in front of
      // the end.
      if (fds[side].revents == 0) continue;
      const ssize_t n = read(fds[side].fd, buffer.data(), buffer.size());
      std::lock_guard lock(mutex_);
      if (n > 0) {
        (side == 0 ? local_ : caller_).append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // EIO on the pty master: the door and its children have all gone.
        (side == 0 ? local_open_ : caller_open_) = false;
      }
      changed_.notify_all();
    }
  }
}

bool DoorProcess::WaitFor(const std::string& which, std::string_view text, milliseconds limit) {
  std::unique_lock lock(mutex_);
  const std::string& seen = which == "local" ? local_ : caller_;
  const bool& open = which == "local" ? local_open_ : caller_open_;
  // The wait ends when the text is there or the side has closed, so a door that died does not use
  // up the limit; the second search tells the two apart. The search covers all output since the
  // start, so text that came before the call counts.
  return changed_.wait_for(lock, limit, [&] {
    return seen.find(text) != std::string::npos || !open;
  }) && seen.find(text) != std::string::npos;
}

std::string DoorProcess::CallerReceived() {
  std::lock_guard lock(mutex_);
  return caller_;
}

bool DoorProcess::WaitForCaller(std::string_view text, milliseconds limit) {
  return WaitFor("caller", text, limit);
}

void DoorProcess::CallerTypes(std::string_view bytes) {
  // MSG_NOSIGNAL turns a line the door has closed into a test failure; without it SIGPIPE could
  // end the whole test program.
  if (caller_fd_ < 0 || send(caller_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                            static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "the caller cannot type";
  }
}

void DoorProcess::SetCallerReading(bool reading) {
  {
    std::lock_guard lock(mutex_);
    caller_reading_ = reading;
  }
  // The pump may be in a poll() set up with the old choice; waking it makes the new one count at
  // once.
  Wake();
}

void DoorProcess::HangUp() {
  {
    // Once caller_open_ is false, WaitForCaller() returns without waiting, and bytes the pump has
    // not yet read may never show in CallerReceived().
    std::lock_guard lock(mutex_);
    if (caller_fd_ < 0) return;
    // Taken out of the pump's poll before it is closed.
    caller_open_ = false;
  }
  Wake();
  // The pump may still be in a poll() that holds the old number; shutdown
  // hangs the line up at once, the close follows in the destructor.
  shutdown(caller_fd_, SHUT_RDWR);
}

std::string DoorProcess::LocalOutput() {
  std::lock_guard lock(mutex_);
  return local_;
}

bool DoorProcess::WaitForLocal(std::string_view text, milliseconds limit) {
  return WaitFor("local", text, limit);
}

void DoorProcess::LocalTypes(std::string_view bytes) {
  if (local_fd_ < 0 ||
      write(local_fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "the sysop cannot type";
  }
}

void DoorProcess::CloseLocal() {
  {
    std::lock_guard lock(mutex_);
    close_local_ = true;
  }
  Wake();
  std::unique_lock lock(mutex_);
  // The pump sets local_fd_ to -1 when it has closed it, so after this wait the door's terminal is
  // normally gone.
  changed_.wait_for(lock, std::chrono::seconds(5), [&] { return local_fd_ < 0; });
}

bool DoorProcess::LocalTermios(struct termios& out) {
  // The lock keeps the pump from closing the descriptor during the call. On piped output tcgetattr
  // fails and the result is false.
  std::lock_guard lock(mutex_);
  return local_fd_ >= 0 && tcgetattr(local_fd_, &out) == 0;
}

int DoorProcess::WaitForExit(milliseconds limit) {
  if (pid_ <= 0) return -1;
  if (exit_code_ >= 0) return exit_code_;
  const auto deadline = steady_clock::now() + limit;
  int status = 0;
  pid_t got = 0;
  // The child is asked before the clock is, so even a limit of 0 notices a door that has already
  // ended.
  while ((got = waitpid(pid_, &status, WNOHANG)) == 0 && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  if (got != pid_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    // This call returns -1, but later ones return the stored 137 (128 + 9) without waiting again.
    exit_code_ = 128 + SIGKILL;
    ADD_FAILURE() << "Natal-K did not end within " << limit.count() << " ms; killed";
    return -1;
  }
  // Death by a signal is reported the way a shell does it: SIGTERM, 15, gives 143.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The rest of the output: the pty ends once the door's side is closed.
  std::unique_lock lock(mutex_);
  // A caller side that is not being read would not be marked closed, so it is not waited for. The
  // five seconds bound the wait when a process the door started still holds the terminal.
  changed_.wait_for(lock, std::chrono::seconds(5),
                    [&] { return !local_open_ && (!caller_open_ || !caller_reading_); });
  return exit_code_;
}

}  // namespace natal::testing

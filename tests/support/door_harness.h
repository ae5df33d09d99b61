// The end-to-end harness: the built Natal-K run as QuickBBS runs it, with a
// live caller on a socket and the sysop's console on a pseudo-terminal.
//
//   DoorBoard board;                       // temp dir with qbbs/ and door/
//   board.WriteConfig();                   // door/Natal-K.Cfg naming qbbs/
//   board.WriteDropFile(DropFile{.port = "COM1"});
//   DoorProcess door(board, DoorOptions{}); // cwd door/, console a pty,
//                                          // NATAL_COM1=fd:N of a socket pair
//   door.WaitForCaller("Happy", 5s);      // what the caller has received
//   door.CallerTypes("Y");                 // bytes from the caller
//   door.HangUp();                         // the caller's end closed
//   EXPECT_EQ(door.WaitForExit(10s), 1);   // bounded; killed and failed after
//
// Principles:
//  - one pump thread reads the local pty and the caller's socket all the
//    time (unless the caller is told to stop reading), so the door never
//    blocks on a full pty and the tests may sleep freely;
//  - every wait takes a limit; nothing here can hang a test: the door is
//    killed with SIGKILL when it outlives WaitForExit's limit or the object;
//  - the door gets the test's environment without any NATAL_COM* or
//    NATAL_DRIVE_* of its own, plus DoorOptions::env;
//  - the local console is an 80 x 25 pty that is the door's controlling
//    terminal, so the door sees a terminal (and SIGHUP when it goes).
// The host files' record writers live in qbbs_records.h (USERS.BBS 158
// bytes, name at 0, flags at 120..123; SYSINFO.BBS 168 bytes, last caller at
// 4; EXITINFO.BBS 644 bytes, want-chat at 453); DoorBoard writes them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace natal::testing {

// What the end-to-end door tests share: the bound on a whole run (which
// really pauses its 5.6 s), the goodbye every run sends, and the login line
// of the boards' usual caller.
inline constexpr std::chrono::seconds kRunLimit{30};
inline constexpr char kGoodbye[] = "Please wait, returning to QuickBBS ...";
inline constexpr char kAnnLeeLogin[] = "  > Ann Lee login Wickwell v4.35\r\n";

// How many times `part` stands in `text`, overlaps counted.
inline int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// What a caller reads of the door's bytes: the colour sequences between
// the words taken out.
inline std::string WithoutColours(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1B' && i + 1 < text.size() && text[i + 1] == '[') {
      i = text.find('m', i);
      if (i == std::string_view::npos) break;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// DORINFO1.DEF's twelve lines.
struct DropFile {
  std::string bbs_name = "TEST BBS";
  std::string sysop_first = "SYS";
  std::string sysop_last = "OP";
  std::string port = "COM1";  // "COM0" for a local caller
  std::string baud = "2400 BAUD,N,8,1";
  std::string line6 = "0";
  std::string first_name = "ANN";
  std::string last_name = "LEE";
  std::string location = "Bergen, Norway";
  std::string graphics = "0";
  std::string security = "100";
  std::string minutes = "60";
  std::string line_end = "\r\n";  // hosts on Linux often write "\n"
};
std::string DropFileText(const DropFile& drop);

// DOOR32.SYS's eleven lines, as a DOOR32 host writes them.
struct Door32Sys {
  int comm_type = 2;  // 0 local, 1 raw descriptor, 2 telnet socket
  int handle = 3;     // the caller's descriptor
  std::string name = "Ann Lee";
  std::string alias = "annie";
  std::string security = "20";
  int emulation = 1;
  std::string minutes = "60";
  std::string line_end = "\r\n";
};
std::string Door32Text(const Door32Sys& drop);

// A QuickBBS directory and a door directory in a fresh temp folder, removed
// when the object dies.
class DoorBoard {
 public:
  DoorBoard();
  ~DoorBoard();
  DoorBoard(const DoorBoard&) = delete;
  DoorBoard& operator=(const DoorBoard&) = delete;

  const std::string& root() const { return root_; }
  // Host paths, each with a trailing '/'.
  std::string qbbs_dir() const { return root_ + "/qbbs/"; }
  std::string door_dir() const { return root_ + "/door/"; }

  // Natal-K.Cfg: the QuickBBS directory (default: qbbs_dir()), the flag,
  // the board's name and the empty fourth line, with CR LF.
  void WriteConfig(const std::string& quick_bbs = "", const std::string& flag = "A1",
                   const std::string& bbs_name = "Test BBS");
  void WriteDropFile(const DropFile& drop);
  // SYSINFO.BBS, EXITINFO.BBS, USERS.BBS (one 158-byte record per name,
  // flags all clear) and an empty SYSTEM.LOG.
  void WriteHostFiles(const std::string& last_caller = "Sysop", std::uint8_t want_chat = 0,
                      const std::vector<std::string>& users = {"Sysop"});
  // The caller on file in Natal-K.Dat (so no birth date is asked for).
  void WriteBirthdayFileWith(const std::string& name);

  void WriteQbbsFile(const std::string& name, std::string_view bytes) const;
  void WriteDoorFile(const std::string& name, std::string_view bytes) const;
  std::string ReadQbbsFile(const std::string& name) const;
  std::string ReadDoorFile(const std::string& name) const;

 private:
  std::string root_;
};

struct DoorOptions {
  // The built program to run (NatalKPath() when empty).
  std::string program;
  std::vector<std::string> args;
  // The caller's line: NATAL_COM<com>=fd:N on one end of a socket pair, the
  // other end kept by the harness; 0 for none.
  int com = 1;
  // What NATAL_COM<com> says of the door's end of the pair: "fd" (fd:N) or
  // "telnet" (telnet:N); empty sets no NATAL_COM<com>, for a DOOR32.SYS
  // that names the descriptor itself.
  std::string line_mode = "fd";
  // The descriptor number the door's end gets (a DOOR32.SYS handle); -1
  // leaves it where socketpair put it.
  int line_fd = -1;
  // A descriptor of the test's own given to the door instead of the socket
  // pair (then nothing reads or types on the line): the test keeps it, so
  // it sees the settings the door leaves on it.
  int given_line = -1;
  // SO_SNDBUF of the door's end, when > 0: a small one lets a caller who
  // stops reading fill the door's transmitter after a few bytes.
  int door_send_buffer = 0;
  // Run the door as user and group nobody when the tests run as root, so
  // device and file modes hold (root opens /dev/ttyS0 whatever its mode).
  // The board is then made readable by all and the door runs from a copy
  // on it; when nobody still cannot reach it (a temporary directory closed
  // to others), the door is not started and skip_reason() says why.
  bool as_nobody = false;
  // "NAME=value" entries added to the door's environment.
  std::vector<std::string> env;
  // A host's own door line: these words are run instead of `program` and
  // `args`, the first looked for on the PATH of the door's environment as
  // execvp does (so "sh", "-c", LINE runs a line through the shell).
  std::vector<std::string> command;
  // The directory the door is started in (door_dir() when empty).
  std::string working_directory;
  // Standard input and output as pipes instead of the pty, as when a host
  // or a script runs the door: `standard_input` is all the door can read
  // (then end of file), and LocalOutput() is what it wrote to standard
  // output and standard error.
  bool piped_stdio = false;
  std::string standard_input;
  // With piped_stdio: standard output goes to /dev/null and LocalOutput()
  // is standard error alone.
  bool standard_output_to_null = false;
  // With piped_stdio: standard output or standard error is a pipe whose
  // reader has already gone (a host's log reader that died), and
  // LocalOutput() is the other stream alone.
  enum class DeadPipe { kNone, kStandardOutput, kStandardError };
  DeadPipe dead_pipe = DeadPipe::kNone;
  // With piped_stdio: standard output is a pipe already full whose reader
  // never reads (a host that stopped reading the screen copy), in blocking
  // or non-blocking mode, and LocalOutput() is standard error alone.
  enum class FullPipe { kNone, kBlocking, kNonBlocking };
  FullPipe full_standard_output = FullPipe::kNone;
};

// A lock on the whole of a file, held as another process (a backup tool, a
// stuck editor) would hold it, until the object goes.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The built Natal-K that DoorProcess runs, and the built Natal-E.
std::string NatalKPath();
std::string NatalEPath();

class DoorProcess {
 public:
  DoorProcess(const DoorBoard& board, const DoorOptions& options);
  ~DoorProcess();  // kills a door that is still running
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Why the door was not started (see DoorOptions::as_nobody); empty when it was.
  const std::string& skip_reason() const { return skip_reason_; }
  pid_t pid() const { return pid_; }

  // Everything the caller has received so far.
  std::string CallerReceived();
  bool WaitForCaller(std::string_view text, std::chrono::milliseconds limit);
  void CallerTypes(std::string_view bytes);
  // The caller stops reading (the door's transmitter fills) or reads again.
  void SetCallerReading(bool reading);
  // Closes the caller's end: the modem hangs up.
  void HangUp();

  // What the door wrote on its local console (terminal bytes).
  std::string LocalOutput();
  bool WaitForLocal(std::string_view text, std::chrono::milliseconds limit);
  void LocalTypes(std::string_view bytes);
  // Closes the pty's master side: the door's terminal hangs up (SIGHUP).
  void CloseLocal();
  // The pty's line settings as the door has set them (the master shows the
  // slave's termios); false once the pty is closed.
  bool LocalTermios(struct termios& out);

  // The exit code (128 + signal for a killed door); after `limit` the door
  // is killed, the test fails and -1 comes back. The outputs are complete
  // once it returns.
  int WaitForExit(std::chrono::milliseconds limit);

 private:
  void Pump();
  bool WaitFor(const std::string& which, std::string_view text, std::chrono::milliseconds limit);
  void Wake();

  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string skip_reason_;
  int local_fd_ = -1;          // pty master
  int full_pipe_reader_ = -1;  // kept open, never read
  int caller_fd_ = -1;         // the caller's end of the socket pair
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string local_;
  std::string caller_;
  bool caller_reading_ = true;
  bool local_open_ = true;
  bool caller_open_ = true;
  bool stopping_ = false;
  bool close_local_ = false;  // asked of the pump, which polls the pty
  std::thread pump_;
};

}  // namespace natal::testing

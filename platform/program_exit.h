// How the program ends. The DOS design ends the program from deep inside an
// operation ("end with exit code N"); here that is one exception, thrown where
// the design ends and caught only in main, so the terminal and the serial
// line are restored by destructors on every path out.
#pragma once

#include <stdexcept>
#include <string>

namespace natal {

// Ends the program with `code` (0 to 255) and no message of its own.
struct ProgramExit {
  int code;
};

// The exit code of the keyboard's own ends, the same in every program:
// Ctrl-Break, and a missing keyboard where only the keyboard can answer.
inline constexpr int kKeyboardExitCode = 255;

// The exit code of a hang-up signal (SIGHUP, SIGTERM) in a program that
// handles them (hang_up_latch.h): a lost carrier's, where the wait it ends
// has no carrier check of its own to run (the local keyboard's).
inline constexpr int kHangUpExitCode = 1;

// DOS / run-time I/O error numbers, used as exit codes.
namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kShortWrite = 101;
inline constexpr int kFileNotOpen = 103;  // an operation on a closed file
inline constexpr int kDeviceWriteFault = 160;
inline constexpr int kDeviceReadFault = 161;
}  // namespace dos_error

// Which way the failed operation went; EIO and unknown errno values map to a
// write or a read fault accordingly.
enum class IoDirection { kOpen, kRead, kWrite };

// The DOS error number for an errno value. `last_component` tells ENOENT on
// the file itself (2) from ENOENT on a directory on the way (3).
int DosErrorFromErrno(int err, IoDirection direction, bool last_component = true);

// A failed file operation that no caller tests for: the program ends with a
// one-line report and `number` as exit code. `cause`, when a caller knows
// more than the report says (what was already done, what to set), is the
// sysop's explanation on standard error.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, const std::string& what_failed, std::string cause = {});
  int number() const { return number_; }
  const std::string& cause() const { return cause_; }
  // "Runtime error 002: file not found: /srv/qbbs/System.Log"
  std::string ReportLine() const;

 private:
  int number_;
  std::string cause_;
};

// Short English text for a DOS error number ("file not found").
const char* DosErrorText(int number);

}  // namespace natal

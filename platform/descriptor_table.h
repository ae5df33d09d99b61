// The one owner of every descriptor setting the programs change: the
// sysop's terminal, the caller's line, the descriptors the host shares with
// the door (fd:N, standard I/O). Each is recorded as it was found (its line
// settings when it is a terminal, its file status flags) before anything
// changes it, and put back on every way out: by the destructor at the
// normal end, and by one handler for the signals that end the process (a
// fault, SIGQUIT, SIGINT, SIGUSR1, a resource limit ...), which walks the
// same table with tcsetattr and fcntl, both safe in a handler, and then
// dies of the same signal. So a caller's line is never left raw, nor a
// host's socket non-blocking, whichever way the program ends.
//
// Records are put back newest first, so a descriptor recorded twice (one
// terminal under two numbers, one open file under two descriptors) ends as
// it was first found. The handler is installed once, at the first record,
// and takes only signals still at their default action then; whoever
// handles one itself (the hang-up latch, Ctrl-Break) keeps it, and ends
// through the destructors.
#pragma once

#include <termios.h>

#include <string_view>

namespace natal {

struct SaveWhat {
  bool line_settings = false;  // termios, when the descriptor is a terminal
  bool status_flags = false;   // F_GETFL (O_NONBLOCK, O_APPEND ...)
  // Written to the descriptor on a fatal signal before its settings go back
  // (what undoes a drawn screen: colours, cursor, alternate screen); at most
  // 64 bytes.
  std::string_view leave_on_signal;
};

class SavedDescriptor {
 public:
  SavedDescriptor(int fd, const SaveWhat& what);
  // Puts the settings back at once; never waits for a peer that is stuck.
  ~SavedDescriptor();
  SavedDescriptor(const SavedDescriptor&) = delete;
  SavedDescriptor& operator=(const SavedDescriptor&) = delete;

  // The line settings as found; false when none were recorded.
  bool has_line_settings() const { return has_line_settings_; }
  const termios& line_settings() const { return line_settings_; }

 private:
  int fd_;
  int slot_ = -1;
  bool has_line_settings_ = false;
  termios line_settings_{};
  bool has_status_flags_ = false;
  int status_flags_ = 0;
};

}  // namespace natal

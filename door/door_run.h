// The door's context for one run: the I/O kit, the birthday data file, and
// the few values the steps hand on to each other.
#pragma once

#include <string>

#include "common/birthday_file.h"
#include "door/birthdays.h"
#include "doorio/door_io.h"
#include "platform/lock_wait.h"
#include "platform/text_file.h"

namespace natal {

struct DoorRun {
  explicit DoorRun(DoorIo& io_in);
  DoorIo& io;
  // How the run's shared files wait for a lock another process holds: the
  // watchdog keeps going, and the caller hanging up, SIGTERM or the
  // minutes end the wait. Natal-K.Dat has it from the start.
  LockWaitWatch lock_wait;
  // Natal-K.Cfg, held open read-only from the reading of line 1 to the end
  // of the goodbye text.
  TextReader config;
  BirthdayFile data;
  BirthdayPass pass;
  bool birthdays_found = false;
  // A run for a drop file named with -D (a Linux host's): the QuickBBS
  // files are used where they exist and skipped where they do not; the log
  // goes to Natal-K.Log without a SYSTEM.LOG.
  bool quick_bbs_files_optional = false;
  std::string last_caller_name;  // SYSINFO.BBS, at most 35
};

}  // namespace natal

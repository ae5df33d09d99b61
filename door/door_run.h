// The door's context for one run: the I/O kit, the birthday data file, and
// the few values the steps hand on to each other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/birthday_file.h"
#include "door/birthdays.h"
#include "doorio/door_io.h"
#include "platform/text_file.h"

namespace natal {

struct DoorRun {
  explicit DoorRun(DoorIo& io_in) : io(io_in) {}
  DoorIo& io;
  // Natal-K.Cfg, held open read-only from the reading of line 1 to the end
  // of the goodbye text.
  TextReader config;
  BirthdayFile data;
  BirthdayPass pass;
  bool birthdays_found = false;
  std::string last_caller_name;  // SYSINFO.BBS, at most 35
};

// Natal-K's whole program: the mode from argument 1, then the run. Throws
// ProgramExit or RunTimeError to end; returns the exit code of a run that
// ends normally.
int RunNatalK(DoorIo& io, const std::vector<std::string>& args);

}  // namespace natal

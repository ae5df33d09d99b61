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
  // A DOOR32.SYS run: the QuickBBS files are used where they exist and
  // skipped where they do not; the log goes to Natal-K.Log without a
  // SYSTEM.LOG.
  bool quick_bbs_files_optional = false;
  std::string last_caller_name;  // SYSINFO.BBS, at most 35
};

// True when this run goes on without the QuickBBS file `dos_name`: a
// DOOR32.SYS run and no such file. A QuickBBS run never skips one.
bool SkipQuickBbsFile(const DoorRun& run, std::string_view dos_name);

enum class NatalKMode { kDoorRun, kConfigEditor, kFlagReset };
// What argument 1 asks for: /C (either case) the configuration form, ON
// (ON, On, on) the flag reset, anything else (nothing, -D PATH) a door run.
NatalKMode ModeOf(const std::vector<std::string>& args);

// Natal-K's whole program: the mode from argument 1, then the run. Throws
// ProgramExit or RunTimeError to end; returns the exit code of a run that
// ends normally.
int RunNatalK(DoorIo& io, const std::vector<std::string>& args);

}  // namespace natal

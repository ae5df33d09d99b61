// The door's context for one run: the I/O kit, the birthday data file, and
// the few values the steps hand on to each other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/birthday_file.h"
#include "door/birthdays.h"
#include "door/start_options.h"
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
  // A run for a drop file named with -D (a Linux host's): the QuickBBS
  // files are used where they exist and skipped where they do not; the log
  // goes to Natal-K.Log without a SYSTEM.LOG.
  bool quick_bbs_files_optional = false;
  std::string last_caller_name;  // SYSINFO.BBS, at most 35
};

// True when this run goes on without the QuickBBS file `file_name` of the
// directory `quick_bbs_path` (line 1 of Natal-K.Cfg): a run for a drop file
// named with -D, and no such file, or no QuickBBS directory at all (an
// empty line 1). A QuickBBS run never skips one.
bool SkipQuickBbsFile(const DoorRun& run, std::string_view quick_bbs_path,
                      std::string_view file_name);

// An empty line 1 of Natal-K.Cfg: this board has no QuickBBS directory.
inline bool NoQuickBbsDirectory(std::string_view quick_bbs_path) { return quick_bbs_path.empty(); }

enum class NatalKMode { kDoorRun, kConfigEditor, kFlagReset };
// What the mode argument (`args` from it on, after --dir and -D) asks for:
// /C (either case) the configuration form, ON (ON, On, on) the flag reset,
// anything else (nothing, another switch) a door run.
NatalKMode ModeOf(const std::vector<std::string>& args);

// Natal-K's whole program for the host's options (parsed once, at the
// start): the door directory, the mode, then the run. Throws ProgramExit or
// RunTimeError to end; returns the exit code of a run that ends normally.
int RunNatalK(DoorIo& io, StartOptions options);

}  // namespace natal

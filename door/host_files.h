// QuickBBS's own files, as far as the door uses them. The door never
// creates any of them. SYSTEM.LOG, SYSINFO.BBS and EXITINFO.BBS are opened at
// the configured QuickBBS path followed directly by the file name.
#pragma once

#include <string>
#include <string_view>

#include "common/quickbbs_records.h"

namespace natal {

struct DoorRun;

// The door's own log, in its directory, for a DOOR32.SYS run on a host that
// keeps no SYSTEM.LOG.
inline constexpr std::string_view kDoorLogName = "Natal-K.Log";
// The names and records of QuickBBS's files: common/quickbbs_records.h;
// USERS.BBS's flags: doorio/user_flags.h.

// The last caller's name from the first record of path + "SysInfo.BBS",
// cut to 35 characters. A missing file ends the program (RunTimeError).
std::string ReadLastCaller(std::string_view quick_bbs_path);

// True when this run goes on without the QuickBBS file `file_name` of the
// directory `quick_bbs_path` (line 1 of Natal-K.Cfg): a run for a drop file
// named with -D, and no such file, or no QuickBBS directory at all (an
// empty line 1). A QuickBBS run never skips one.
bool SkipQuickBbsFile(const DoorRun& run, std::string_view quick_bbs_path,
                      std::string_view file_name);

// An empty line 1 of Natal-K.Cfg: this board has no QuickBBS directory.
inline bool NoQuickBbsDirectory(std::string_view quick_bbs_path) { return quick_bbs_path.empty(); }

}  // namespace natal

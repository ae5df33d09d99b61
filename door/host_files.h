// QuickBBS's own files, as far as the door uses them. The door never
// creates any of them. SYSTEM.LOG, SYSINFO.BBS and EXITINFO.BBS are opened at
// the configured QuickBBS path followed directly by the file name.
#pragma once

#include <string>
#include <string_view>

#include "common/quickbbs_records.h"

namespace natal {

inline constexpr std::string_view kSystemLogName = "System.Log";
inline constexpr std::string_view kSysInfoName = "SysInfo.BBS";
inline constexpr std::string_view kExitInfoName = "ExitInfo.BBS";
// The door's own log, in its directory, for a DOOR32.SYS run on a host that
// keeps no SYSTEM.LOG.
inline constexpr std::string_view kDoorLogName = "Natal-K.Log";
// USERS.BBS: doorio/user_flags.h. The records of all three files:
// common/quickbbs_records.h.

// The last caller's name from the first record of path + "SysInfo.BBS",
// cut to 35 characters. A missing file ends the program (RunTimeError).
std::string ReadLastCaller(std::string_view quick_bbs_path);

}  // namespace natal

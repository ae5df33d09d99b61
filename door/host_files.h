// QuickBBS's own files, as far as the door uses them. The door never
// creates any of them. SYSTEM.LOG, SYSINFO.BBS and EXITINFO.BBS are opened at
// the configured QuickBBS path followed directly by the file name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace natal {

inline constexpr std::string_view kSystemLogName = "System.Log";
inline constexpr std::string_view kSysInfoName = "SysInfo.BBS";
inline constexpr std::string_view kExitInfoName = "ExitInfo.BBS";
// The door's own log, in its directory, for a DOOR32.SYS run on a host that
// keeps no SYSTEM.LOG.
inline constexpr std::string_view kDoorLogName = "Natal-K.Log";
// USERS.BBS and its records: doorio/user_flags.h.

namespace sys_info {
inline constexpr std::size_t kRecordSize = 168;
inline constexpr std::size_t kLastCallerOffset = 4;  // counted string
}  // namespace sys_info

namespace exit_info {
inline constexpr std::size_t kRecordSize = 644;
inline constexpr std::size_t kWantChatOffset = 453;  // 1 wants a chat, 0 not
}  // namespace exit_info

// The last caller's name from the first record of path + "SysInfo.BBS",
// cut to 35 characters. A missing file ends the program (RunTimeError).
std::string ReadLastCaller(std::string_view quick_bbs_path);

}  // namespace natal

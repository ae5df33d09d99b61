// QuickBBS's own files, as far as the door and natal-host use them: their
// names, and the records' sizes and offsets from 0. Every other byte is
// QuickBBS's; the door writes it back as read, natal-host writes it as
// zeros. A name is the door's spelling: the door finds a file in any case,
// and creates none of them; natal-host makes them in upper case
// (UpperCase of the name), as QuickBBS does, and names them so to the sysop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "platform/ascii.h"

namespace natal {

// USERS.BBS, read and written in place record by record.
namespace users_bbs {
inline constexpr std::string_view kFileName = "users.bbs";
inline constexpr std::size_t kRecordSize = 158;
inline constexpr std::size_t kNameOffset = 0;     // counted string
inline constexpr std::size_t kNameWidth = 35;     // as QuickBBS allows
inline constexpr std::size_t kFlagsOffset = 120;  // sets A, B, C, D at 120..123
}  // namespace users_bbs

// A USERS.BBS record read in place, as the door and natal-host both read
// it: no copy, valid as long as the bytes are.
class UsersBbsRecordView {
 public:
  explicit UsersBbsRecordView(const std::uint8_t* bytes) : bytes_(bytes) {}
  // As many characters as the length byte says. QuickBBS writes at most 35;
  // a longer one (a foreign tool's) is read to its length, and one past the
  // record's end is cut there.
  std::string_view name() const {
    return CountedText(bytes_ + users_bbs::kNameOffset,
                       users_bbs::kRecordSize - users_bbs::kNameOffset - 1);
  }
  // The name is `wanted`, without regard to case.
  bool HoldsName(std::string_view wanted) const { return SameIgnoringCase(name(), wanted); }

 private:
  const std::uint8_t* bytes_;
};

// SYSINFO.BBS, one record.
namespace sys_info {
inline constexpr std::string_view kFileName = "SysInfo.BBS";
inline constexpr std::size_t kRecordSize = 168;
inline constexpr std::size_t kLastCallerOffset = 4;  // counted string
inline constexpr std::size_t kLastCallerWidth = 35;
}  // namespace sys_info

// EXITINFO.BBS, one record.
namespace exit_info {
inline constexpr std::string_view kFileName = "ExitInfo.BBS";
inline constexpr std::size_t kRecordSize = 644;
inline constexpr std::size_t kWantChatOffset = 453;  // 1 wants a chat, 0 not
}  // namespace exit_info

// SYSTEM.LOG, QuickBBS's activity log: text lines, appended to.
namespace system_log {
inline constexpr std::string_view kFileName = "System.Log";
}  // namespace system_log

// DORINFO1.DEF, the drop file QuickBBS writes for the door: text lines.
namespace dorinfo {
inline constexpr std::string_view kFileName = "dorinfo1.def";
}  // namespace dorinfo

}  // namespace natal

// Natal-K.Cfg, in the current directory: line 1 the QuickBBS directory
// (ending in a backslash), line 2 the user flag to change, line 3 the
// board's name, line 4 empty. There is no parsed copy: each reader opens the
// file, reads the lines it needs with its own length limit, and closes it,
// so it sees what is on disk at that moment.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"

namespace natal {

inline constexpr std::string_view kConfigFileName = "Natal-K.Cfg";

// Line limits of the readers.
namespace config_limit {
inline constexpr std::size_t kRunSequencePath = 79;
inline constexpr std::size_t kPath = kTextLimit;
inline constexpr std::size_t kFlagForWelcome = 8;
inline constexpr std::size_t kFlag = kTextLimit;
// The bulletin's title: what the /C form's field takes, so the title fits
// a row.
inline constexpr std::size_t kBulletinBbsName = 26;
}  // namespace config_limit

// Opens the file, reads lines 1, 2, ... with the given limits, closes it.
// A missing file or a failed read ends the program (RunTimeError).
std::vector<std::string> ReadConfigLines(std::initializer_list<std::size_t> limits);

// The four lines Save writes, each with CR LF.
struct DoorConfig {
  std::string quick_bbs_path;
  std::string flag_to_change;
  std::string bbs_name;
};

}  // namespace natal

// Natal-K.Cfg, in the current directory: line 1 the QuickBBS directory
// (ending in a backslash), line 2 the user flag to change, line 3 the
// board's name, line 4 empty. Each reader keeps the lines it needs with its
// own length limit. A door run reads the file once, when it opens it at its
// start, and its later readers cut their lines from that reading
// (ConfigLine below); the /C form and the flag reset read it from
// disk when they need it, so a path just saved holds.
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
// What a door run keeps of lines 1 and 2 when it reads them at its start.
inline constexpr std::size_t kLongest = kPath > kFlag ? kPath : kFlag;
}  // namespace config_limit

// Opens the file, reads lines 1, 2, ... with the given limits, closes it.
// A missing file or a failed read ends the program (RunTimeError).
std::vector<std::string> ReadConfigLines(std::initializer_list<std::size_t> limits);

struct DoorRun;
// Line `number` (1 or 2) of Natal-K.Cfg, cut to `limit`: in a door run from
// its one reading at the start, else read from disk now (a missing file or
// a failed read ends the program, RunTimeError).
std::string ConfigLine(const DoorRun& run, std::size_t number, std::size_t limit);

// The four lines Save writes, each with CR LF.
struct DoorConfig {
  std::string quick_bbs_path;
  std::string flag_to_change;
  std::string bbs_name;
};

}  // namespace natal

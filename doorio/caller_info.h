// The caller as the drop file describes them, the record the door I/O kit
// and the door's steps read.
#pragma once

#include <cstdint>
#include <string>

namespace natal {

inline constexpr std::size_t kCallerNameLimit = 35;
inline constexpr std::size_t kBaudTextLimit = 35;

struct CallerInfo {
  std::string caller_name;          // lines 7 and 8 of the drop file, at most 35
  std::string location;             // line 9, at most 255
  std::string baud_text;            // line 5, at most 35
  bool graphics = false;            // line 10 is exactly "1"
  std::int16_t security_level = 0;  // line 11
  std::int16_t minutes_left = 0;    // line 12, counted down by the watchdog
  bool local = true;                // COM0: no serial traffic, no watchdog
  std::uint8_t port_number = 0;     // COM1..COM4 as 0..3
};

}  // namespace natal

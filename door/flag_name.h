// The names of QuickBBS's 32 user flags, as line 2 of Natal-K.Cfg holds one:
// "A1".."A8" are 1..8, "B1".."B8" 9..16, "C1".."C8" 17..24, "D1".."D8"
// 25..32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace natal {

// The flag's number for exactly one of the 32 names: a capital A-D and a
// digit 1-8, nothing before or after. Anything else names no flag.
std::optional<std::uint8_t> FlagName(std::string_view text);

// For the sysop, a line 2 of Natal-K.Cfg that names no flag:
// `line 2 of Natal-K.Cfg, "a1", is none of A1 to D8`.
std::string NoSuchFlag(std::string_view text);

}  // namespace natal

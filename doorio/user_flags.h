// QuickBBS user flags in USERS.BBS: 32 on/off flags per user in four sets
// of eight (A1..A8, B1..B8, C1..C8, D1..D8), one byte per set at offsets
// 120..123 of the user's 158-byte record. Records are rewritten in place;
// every byte but the one flag is written back as read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/quickbbs_records.h"

namespace natal {

namespace user_flag {
inline constexpr std::uint8_t kSet = 1;
inline constexpr std::uint8_t kClear = 2;

// Results of UpdateUserFlag.
inline constexpr std::uint8_t kChanged = 0;      // at least one record matched
inline constexpr std::uint8_t kNoMatch = 1;      // no record matched, none written
inline constexpr std::uint8_t kNoUsersFile = 2;  // no USERS.BBS; it is not created
}  // namespace user_flag

// Sets (kSet) or clears (kClear) flag 1..32 of the user `name` in
// `directory` + "users.bbs", or of every user when `name` is "ALL" in any
// case. A named user changes only in the first record whose name matches
// without regard to case. Every matching record is written back whole,
// changed or not. A flag outside 1..32 matches nothing and writes nothing.
// Failed file operations end the program (RunTimeError).
std::uint8_t UpdateUserFlag(std::string_view directory, std::string_view name, std::uint8_t flag,
                            std::uint8_t operation);

// For the sysop, why UpdateUserFlag(directory, name, ...) gave `result`
// ("Error occured" says no more): "the last caller NAME is not in
// USERS.BBS (/srv/qbbs/Users.Bbs)" or "USERS.BBS not found: looked for
// /srv/qbbs/USERS.BBS", each naming the flag left unchanged.
std::string UserFlagFailure(std::uint8_t result, std::string_view directory, std::string_view name,
                            std::string_view flag_text);

}  // namespace natal

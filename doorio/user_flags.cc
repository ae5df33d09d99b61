#include "doorio/user_flags.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "doorio/text_helpers.h"
#include "platform/typed_file.h"

namespace natal {
namespace {

using users_bbs::kFlagsOffset;
using users_bbs::kNameOffset;
using users_bbs::kRecordSize;
constexpr std::uint8_t kFlagCount = 32;

using UserRecord = std::array<std::uint8_t, kRecordSize>;

// The counted name at offset 0. A corrupt length byte is cut at the end of
// the record rather than read past it.
std::string RecordName(const UserRecord& record) {
  const std::size_t length = std::min<std::size_t>(record[kNameOffset], kRecordSize - 1);
  return std::string(reinterpret_cast<const char*>(record.data()) + kNameOffset + 1, length);
}

void ApplyFlag(UserRecord& record, std::uint8_t flag, std::uint8_t operation) {
  std::uint8_t& byte = record[kFlagsOffset + (flag - 1u) / 8u];
  const auto mask = static_cast<std::uint8_t>(1u << ((flag - 1u) % 8u));
  const bool is_set = (byte & mask) == mask;
  if ((operation == user_flag::kSet && !is_set) || (operation == user_flag::kClear && is_set)) {
    byte = static_cast<std::uint8_t>(byte ^ mask);
  }
}

}  // namespace

std::uint8_t UpdateUserFlag(std::string_view directory, std::string_view name, std::uint8_t flag,
                            std::uint8_t operation) {
  const std::string file_name = std::string(directory) + std::string(kUsersBbsName);
  if (!FileExists(file_name)) return user_flag::kNoUsersFile;
  // Flag 0 or above 32 would address a byte outside the flag sets.
  if (flag < 1 || flag > kFlagCount) return user_flag::kNoMatch;

  TypedFile users(kRecordSize);
  users.Open(file_name, OpenMode::kReadWrite);
  const std::string wanted = UpperCase(name);
  const bool every_user = wanted == "ALL";
  bool matched = false;
  UserRecord record{};
  while (users.Position() < users.RecordCount()) {
    users.Read(record);
    if (!every_user && UpperCase(RecordName(record)) != wanted) continue;
    matched = true;
    ApplyFlag(record, flag, operation);
    users.Seek(users.Position() - 1);
    users.Write(record);
    if (!every_user) break;  // only the first record of a named user changes
  }
  users.Close();
  return matched ? user_flag::kChanged : user_flag::kNoMatch;
}

}  // namespace natal

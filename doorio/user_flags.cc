#include "doorio/user_flags.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/text_helpers.h"
#include "platform/ascii.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"
#include "platform/typed_file.h"

namespace natal {
namespace {

using users_bbs::kFlagsOffset;
using users_bbs::kRecordSize;
constexpr std::uint8_t kFlagCount = 32;

using UserRecord = std::array<std::uint8_t, kRecordSize>;

// Records looked at with one read: 128 KiB.
constexpr std::size_t kBlockRecords = 131072 / kRecordSize;

void ApplyFlag(UserRecord& record, std::uint8_t flag, std::uint8_t operation) {
  std::uint8_t& byte = record[kFlagsOffset + (flag - 1u) / 8u];
  const auto mask = static_cast<std::uint8_t>(1u << ((flag - 1u) % 8u));
  const bool is_set = (byte & mask) == mask;
  if ((operation == user_flag::kSet && !is_set) || (operation == user_flag::kClear && is_set)) {
    byte = static_cast<std::uint8_t>(byte ^ mask);
  }
}

// Changes the flag of the first user of that name, or of every user for
// "ALL", and tells whether any matched. The file is looked through in
// blocks, names compared in place; a match is read again on its own just
// before it is written, so the window in which another process's change to
// that record could be lost is as short as a record-by-record read made it.
bool ApplyToMatches(TypedFile& users, const std::string& wanted, std::uint8_t flag,
                    std::uint8_t operation) {
  const bool every_user = wanted == "ALL";
  bool matched = false;
  // Sized from the file, so a small one is not given 128 KiB to fill.
  const std::size_t block_records = static_cast<std::size_t>(std::clamp<std::int64_t>(
      users.KnownRecordCount() + 1, 1, static_cast<std::int64_t>(kBlockRecords)));
  std::vector<std::uint8_t> block(block_records * kRecordSize);
  UserRecord record{};
  bool done = false;
  for (std::int64_t first = 0; !done;) {
    const std::size_t got = users.ReadBlock(first, block);
    for (std::size_t i = 0; i < got && !done; ++i) {
      const std::uint8_t* bytes = block.data() + i * kRecordSize;
      if (!every_user && !UsersBbsRecordView(bytes).HoldsName(wanted)) continue;
      const std::int64_t index = first + static_cast<std::int64_t>(i);
      users.Seek(index);
      users.Read(record);
      if (!every_user && !UsersBbsRecordView(record.data()).HoldsName(wanted)) continue;
      matched = true;
      ApplyFlag(record, flag, operation);
      users.Seek(index);
      users.Write(record);
      done = !every_user;  // only the first record of a named user changes
    }
    first += static_cast<std::int64_t>(got);
    if (got < block_records) break;
  }
  return matched;
}

}  // namespace

std::uint8_t UpdateUserFlag(std::string_view directory, std::string_view name, std::uint8_t flag,
                            std::uint8_t operation) {
  const std::string file_name = std::string(directory) + std::string(users_bbs::kFileName);
  // Flag 0 or above 32 would address a byte outside the flag sets.
  if (flag < 1 || flag > kFlagCount) {
    return FileExists(file_name) ? user_flag::kNoMatch : user_flag::kNoUsersFile;
  }
  // The open is the test that the file is there; only a failed one asks
  // the directory search whether anything of that name exists at all.
  TypedFile users(kRecordSize);
  if (const int error = users.TryOpen(file_name, OpenMode::kReadWrite); error != 0) {
    if (!FileExists(file_name)) return user_flag::kNoUsersFile;
    throw RunTimeError(error, users.host_path());
  }
  const bool matched = ApplyToMatches(users, UpperCase(name), flag, operation);
  users.Close();
  return matched ? user_flag::kChanged : user_flag::kNoMatch;
}

std::string UserFlagFailure(std::uint8_t result, std::string_view directory, std::string_view name,
                            std::string_view flag_text) {
  // The file's own spelling where it exists; a missing one as the door
  // spells it.
  const std::string file = ShownHostPath(std::string(directory) + UpperCase(users_bbs::kFileName));
  const std::string unchanged = "; flag " + std::string(flag_text) + " was not changed";
  if (result == user_flag::kNoUsersFile)
    return "USERS.BBS not found: looked for " + file + unchanged;
  return "the last caller " + std::string(name) + " is not in USERS.BBS (" + file + ")" + unchanged;
}

}  // namespace natal

#include "door/host_files.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "door/door_run.h"
#include "doorio/caller_info.h"
#include "doorio/text_helpers.h"
#include "platform/typed_file.h"

namespace natal {

bool SkipQuickBbsFile(const DoorRun& run, std::string_view dos_name) {
  return run.quick_bbs_files_optional && !FileExists(dos_name);
}

std::string ReadLastCaller(std::string_view quick_bbs_path) {
  TypedFile file(sys_info::kRecordSize);
  file.Open(std::string(quick_bbs_path) + std::string(kSysInfoName), OpenMode::kReadOnly);
  std::array<std::uint8_t, sys_info::kRecordSize> record{};
  file.Read(record);
  file.Close();
  const std::size_t length = record[sys_info::kLastCallerOffset];
  const std::size_t room = sys_info::kRecordSize - sys_info::kLastCallerOffset - 1;
  std::string name(reinterpret_cast<const char*>(record.data() + sys_info::kLastCallerOffset + 1),
                   std::min(length, room));
  if (name.size() > kCallerNameLimit) name.resize(kCallerNameLimit);
  return name;
}

}  // namespace natal

/*
 * Decides whether a run may do without a QuickBBS file, and fetches the last caller's name. Path
 * and file name are joined with nothing between them, so the path must end in its own separator.
 */
#include "door/host_files.h"

#include <array>
#include <cstdint>

#include "common/counted_string.h"
#include "door/door_run.h"
#include "doorio/caller_info.h"
#include "doorio/text_helpers.h"
#include "platform/typed_file.h"

namespace natal {

bool SkipQuickBbsFile(const DoorRun& run, std::string_view quick_bbs_path,
                      std::string_view file_name) {
  // ReadCallersDropFile sets this for a named drop file, so ask only after it.
  if (!run.quick_bbs_files_optional) return false;
  // An empty path would be the door directory itself: never look there.
  return NoQuickBbsDirectory(quick_bbs_path) ||
         !FileExists(std::string(quick_bbs_path) + std::string(file_name));
}

std::string ReadLastCaller(std::string_view quick_bbs_path) {
  TypedFile file(sys_info::kRecordSize);
  file.Open(std::string(quick_bbs_path) + std::string(sys_info::kFileName), OpenMode::kReadOnly);
  std::array<std::uint8_t, sys_info::kRecordSize> record{};
  file.Read(record);
  file.Close();
  // The string owns its characters, so the name outlives the local record.
  std::string name(
      CountedText(record.data() + sys_info::kLastCallerOffset, sys_info::kLastCallerWidth));
  if (name.size() > kCallerNameLimit) name.resize(kCallerNameLimit);
  return name;
}

}  // namespace natal

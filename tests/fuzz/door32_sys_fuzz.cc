// The drop-file parsers on any bytes: the host writes the file, so its
// contents are not ours to trust. Whatever they are, the DOOR32.SYS parser
// either refuses them with a reason or gives a caller within the kit's
// limits and a line the kit can open, and the DORINFO parser a caller
// within the same limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "doorio/drop_file_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace natal;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<DropFileCaller> drop = ParseDoor32Sys(bytes, problem);
  if (!drop) {
    if (problem.empty()) abort();
    return 0;
  }
  const CallerInfo& caller = drop->caller;
  if (caller.caller_name.empty() || caller.caller_name.size() > kCallerNameLimit) abort();
  if (caller.baud_text.size() > kBaudTextLimit) abort();
  if (caller.port_number != 0) abort();
  const std::string_view connection = drop->connection;
  if (caller.local != connection.empty()) abort();
  if (!caller.local && !connection.starts_with("fd:") && !connection.starts_with("telnet:")) {
    abort();
  }
  // The DORINFO parser of the same bytes keeps its own limits.
  const CallerInfo dorinfo = ParseDorinfo(bytes).caller;
  if (dorinfo.caller_name.size() > kCallerNameLimit) abort();
  if (dorinfo.baud_text.size() > kBaudTextLimit) abort();
  if (dorinfo.location.size() > 255 || dorinfo.port_number > 3) abort();
  (void)ParseWholeNumber16(bytes);
  (void)DetectDropFileKind("drop", bytes);
  return 0;
}

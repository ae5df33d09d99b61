// The drop-file parsers on any bytes: the host writes the file, so its
// contents are not ours to trust. Whatever they are, the DOOR32.SYS parser
// either refuses them with a reason or gives a caller within the limits
// every kind keeps (drop_caller_invariants.h), and the DORINFO parser a
// caller within the same limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "doorio/drop_file_parser.h"
#include "tests/fuzz/drop_caller_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace natal;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const std::optional<DropFileCaller> drop = ParseDoor32Sys(bytes, problem);
  fuzz::CheckDropFileCaller(drop, problem);
  if (drop && (drop->caller.port_number != 0 || drop->connection == "stdio")) abort();
  // The DORINFO parser of the same bytes keeps its own limits.
  const CallerInfo dorinfo = ParseDorinfo(bytes).caller;
  if (dorinfo.caller_name.size() > kCallerNameLimit) abort();
  if (dorinfo.baud_text.size() > kBaudTextLimit) abort();
  if (dorinfo.location.size() > 255 || dorinfo.port_number > 3) abort();
  (void)ParseWholeNumber16(bytes);
  (void)DetectDropFileKind("drop", bytes);
  return 0;
}

// What every drop-file parser promises of any bytes, whichever kind: the
// file is refused with a reason, or the caller lies within the kit's
// limits and names a line the kit can open. Each kind's fuzz target checks
// its parser against these.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "doorio/drop_file_parser.h"

namespace natal::fuzz {

inline void CheckDropFileCaller(const std::optional<DropFileCaller>& drop,
                                const std::string& problem) {
  if (!drop) {
    if (problem.empty()) abort();
    return;
  }
  const CallerInfo& caller = drop->caller;
  if (caller.caller_name.empty() || caller.caller_name.size() > kCallerNameLimit) abort();
  if (caller.caller_name.front() == ' ') abort();
  if (caller.baud_text.size() > kBaudTextLimit) abort();
  if (caller.location.size() > 255 || caller.port_number > 3) abort();
  const std::string_view connection = drop->connection;
  // A local caller has no line; a remote one a handle, standard I/O, or
  // the port NATAL_COMn names.
  if (caller.local && (!connection.empty() || caller.port_number != 0)) abort();
  if (!connection.empty() && connection != "stdio" && !connection.starts_with("fd:") &&
      !connection.starts_with("telnet:")) {
    abort();
  }
  if (!connection.empty() && caller.port_number != 0) abort();
  if (!drop->needs_setting.empty() && (caller.local || !connection.empty())) abort();
  // Lines for the sysop are one line each.
  for (const std::string& line : {drop->needs_setting, drop->notice}) {
    if (line.find_first_of("\r\n") != std::string::npos) abort();
  }
}

}  // namespace natal::fuzz

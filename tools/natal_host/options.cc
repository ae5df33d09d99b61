#include <climits>
#include <cstdlib>

#include "tools/natal_host/host.h"

namespace natal::host {
namespace {

bool WholeNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long number = std::strtol(text.c_str(), nullptr, 10);
  if (number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

std::string ParseHostOptions(int argc, char** argv, HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") return "help";
    if (arg == "--utf8") {
      options.utf8 = true;
      continue;
    }
    if (arg != "--listen" && arg != "--board" && arg != "--door" && arg != "--minutes") {
      return "unknown argument " + arg;
    }
    if (!has_value) return arg + " needs a value";
    const std::string value = argv[++i];
    if (arg == "--listen") {
      const auto colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0 ||
          !WholeNumber(value.substr(colon + 1), 0, 65535, options.port)) {
        return "--listen wants ADDRESS:PORT, such as 127.0.0.1:2323";
      }
      options.listen_address = value.substr(0, colon);
    } else if (arg == "--board") {
      options.board_dir = value;
    } else if (arg == "--door") {
      options.door_path = value;
    } else if (!WholeNumber(value, 1, 32767, options.minutes)) {
      // The drop file holds the minutes as a 16-bit whole number.
      return "--minutes wants a whole number from 1 to 32767";
    }
  }
  return {};
}

}  // namespace natal::host

/*
 * Turns the command line into HostOptions and reports through the returned string: empty for
 * success, "help" or "version" for those two requests, otherwise a message for the user.
 * ParseHostOptions checks that an argument is known and has a value, then SetValue validates that
 * value and stores it. Fields are written as the arguments are read, so the last of a repeated
 * option wins and an error leaves earlier ones set.
 */
#include <cstdint>
#include <optional>

#include "platform/decimal.h"
#include "tools/natal_host/host.h"

namespace natal::host {
namespace {

// Digits alone, at most nine of them, from low to high.
bool WholeNumber(const std::string& text, int low, int high, int& value) {
  const std::optional<std::int64_t> number = ParseDecimal(text, low, high, {.max_digits = 9});
  if (!number) return false;
  value = static_cast<int>(*number);
  return true;
}

// ADDRESS:PORT, the address a name or a number.
std::string ParseListen(const std::string& value, HostOptions& options) {
  // The last colon splits, so "[::1]:2323" gives "[::1]" and "2323".
  const auto colon = value.rfind(':');
  std::string address = colon == std::string::npos ? "" : value.substr(0, colon);
  // An IPv6 address in brackets, as in a URL: [::1]:2323.
  if (address.starts_with('[')) {
    const bool closed = address.size() > 2 && address.back() == ']';
    address = closed ? address.substr(1, address.size() - 2) : "";
  } else if (address.find_first_of(":]") != std::string::npos) {
    // A bare "::1:2323" is refused, since its last colon could belong to the address.
    address.clear();
  }
  // With no colon the address is empty, so the test stops before colon + 1 is used.
  if (address.empty() || !WholeNumber(value.substr(colon + 1), 0, 65535, options.port)) {
    return "--listen wants ADDRESS:PORT, such as 127.0.0.1:2323, [::1]:2323 or "
           "localhost:2323";
  }
  options.listen_address = address;
  return {};
}

// The value of an option that takes one.
std::string SetValue(const std::string& arg, const std::string& value, HostOptions& options) {
  if (arg == "--listen") return ParseListen(value, options);
  if (arg == "--per-address") {
    if (!WholeNumber(value, 1, kMaxNodes, options.per_address)) {
      return "--per-address wants a whole number from 1 to " + std::to_string(kMaxNodes);
    }
  } else if (arg == "--drop") {
    if (value == "quickbbs") {
      options.drop = DropKind::kQuickBbs;
    } else if (value == "door32") {
      options.drop = DropKind::kDoor32;
    } else {
      return "--drop wants quickbbs or door32";
    }
  } else if (arg == "--board") {
    options.board_dir = value;
  } else if (arg == "--door") {
    options.door_path = value;
  } else if (!WholeNumber(value, 1, 32767, options.minutes)) {
    // The drop file holds the minutes as a 16-bit whole number.
    return "--minutes wants a whole number from 1 to 32767";
  }
  return {};
}

}  // namespace

std::string ParseHostOptions(int argc, char** argv, HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") return "help";
    if (arg == "--version") return "version";
    if (arg == "--utf8") {
      options.utf8 = true;
      continue;
    }
    // Keep this list in step with SetValue, whose last branch takes any name left over as
    // --minutes.
    if (arg != "--listen" && arg != "--board" && arg != "--door" && arg != "--minutes" &&
        arg != "--per-address" && arg != "--drop") {
      return "unknown argument " + arg;
    }
    if (!has_value) return arg + " needs a value";
    // The next argument is consumed whatever it looks like: "--board --help" sets board_dir to
    // "--help".
    if (std::string error = SetValue(arg, argv[++i], options); !error.empty()) return error;
  }
  return {};
}

}  // namespace natal::host

/*
 * Turns the command line into a HostOptions, one argument at a time from left to right.
 * ParseHostOptions handles the flags itself and passes each option that takes a value to SetValue,
 * which checks it and stores it. Fields are written as the parse goes, so after a failure the
 * earlier options are already set, and a repeated option keeps its last value.
 */
#include "tools/natal_host/options.h"

#include <cstdint>
#include <optional>

#include "platform/decimal.h"

namespace natal::host {
namespace {

// Digits alone, at most nine of them, from low to high.
bool WholeNumber(const std::string& text, int low, int high, int& value) {
  const std::optional<std::int64_t> number = ParseDecimal(text, low, high, {.max_digits = 9});
  // On failure `value` keeps what it held, so a refused number leaves the option's default
  // standing.
  if (!number) return false;
  value = static_cast<int>(*number);
  return true;
}

// ADDRESS:PORT, the address a name or a number.
bool ParseListen(const std::string& value, HostOptions* options, std::string* err) {
  // The last colon splits off the port: [::1]:2323 gives [::1] and 2323, while a bare ::1:2323
  // gives ::1, refused below for its colons.
  const auto colon = value.rfind(':');
  std::string address = colon == std::string::npos ? "" : value.substr(0, colon);
  // An IPv6 address in brackets, as in a URL: [::1]:2323.
  if (address.starts_with('[')) {
    const bool closed = address.size() > 2 && address.back() == ']';
    address = closed ? address.substr(1, address.size() - 2) : "";
  } else if (address.find_first_of(":]") != std::string::npos) {
    address.clear();
  }
  // The empty test must come first: without a colon, `colon + 1` wraps to 0 and the whole value
  // would be read as the port.
  if (address.empty() || !WholeNumber(value.substr(colon + 1), 0, 65535, options->port)) {
    *err =
        "--listen wants ADDRESS:PORT, such as 127.0.0.1:2323, [::1]:2323 or "
        "localhost:2323";
    return false;
  }
  options->listen_address = address;
  return true;
}

bool ParseDrop(const std::string& value, HostOptions* options, std::string* err) {
  std::string names;
  for (const DropKindInfo& info : DropKinds()) {
    if (value == info.option) {
      options->drop = info.kind;
      return true;
    }
    names += (names.empty()                          ? ""
              : info.kind == DropKinds().back().kind ? " or "
                                                     : ", ") +
             std::string(info.option);
  }
  *err = "--drop wants " + names;
  return false;
}

// The value of an option that takes one.
bool SetValue(const std::string& arg, const std::string& value, HostOptions* options,
              std::string* err) {
  // The last branch takes any other name as --minutes, relying on the list in ParseHostOptions; a
  // new option with a value must be added in both places.
  if (arg == "--listen") return ParseListen(value, options, err);
  if (arg == "--drop") return ParseDrop(value, options, err);
  if (arg == "--per-address") {
    if (!WholeNumber(value, 1, kMaxNodes, options->per_address)) {
      *err = "--per-address wants a whole number from 1 to " + std::to_string(kMaxNodes);
      return false;
    }
  } else if (arg == "--board") {
    options->board_dir = value;
  } else if (arg == "--door") {
    options->door_path = value;
  } else if (!WholeNumber(value, 1, 32767, options->minutes)) {
    // The drop file holds the minutes as a 16-bit whole number.
    *err = "--minutes wants a whole number from 1 to 32767";
    return false;
  }
  return true;
}

}  // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* err) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      options->request = HostOptions::Request::kHelp;
      return true;
    }
    if (arg == "--version") {
      options->request = HostOptions::Request::kVersion;
      return true;
    }
    if (arg == "--utf8") {
      options->utf8 = true;
      continue;
    }
    if (arg != "--listen" && arg != "--board" && arg != "--door" && arg != "--minutes" &&
        arg != "--per-address" && arg != "--drop") {
      *err = "unknown argument " + arg;
      return false;
    }
    if (!has_value) {
      *err = arg + " needs a value";
      return false;
    }
    // The next argument is taken whatever it looks like: --board --utf8 names a folder "--utf8".
    if (!SetValue(arg, argv[++i], options, err)) return false;
  }
  return true;
}

}  // namespace natal::host

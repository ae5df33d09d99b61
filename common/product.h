// The product's name and the versions its programs show and log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace natal::product {

inline constexpr std::string_view kName = "Wickwell";
inline constexpr std::string_view kDoorVersion = "4.35";   // Natal-K
inline constexpr std::string_view kEditorVersion = "4.0";  // Natal-E

// The usage or "PROGRAM VERSION" when argument 1 (`arg`) is --help, -h or
// --version; nothing otherwise.
inline std::optional<std::string> Information(std::string_view arg, std::string_view program,
                                              std::string_view version, std::string_view usage) {
  if (arg == "--help" || arg == "-h") return std::string(usage);
  if (arg == "--version") return std::string(program) + " " + std::string(version) + "\n";
  return std::nullopt;
}

}  // namespace natal::product

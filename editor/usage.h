// Natal-E --help, -h and --version: text for standard output, before the
// data file or the screen is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace natal {

// The usage or the version when the first argument after --dir DIR (`args`
// from there on) asks for it; nothing otherwise.
std::optional<std::string> NatalEInformation(const std::vector<std::string>& args);

}  // namespace natal

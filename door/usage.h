// Natal-K --help, -h and --version: text for standard output, before the
// console or any file is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace natal {

// The usage or the version when argument 1 asks for it; nothing otherwise.
std::optional<std::string> NatalKInformation(const std::vector<std::string>& args);

}  // namespace natal

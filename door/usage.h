// Natal-K --help, -h and --version: text for standard output, before the
// console or any file is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace natal {

// The usage or the version when argument 1 asks for it; nothing otherwise.
std::optional<std::string> NatalKInformation(const std::vector<std::string>& args);

// The arguments that start with '-' and are no option of Natal-K: hosts
// pass extra ones, and the run goes on without them. The value that
// follows an option of ours which takes one is never counted.
std::vector<std::string> UnknownOptions(const std::vector<std::string>& args);

}  // namespace natal

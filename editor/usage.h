// Natal-E --help, -h and --version: text for standard output, before the
// data file or the screen is touched.
#pragma once

#include <optional>
#include <string>

namespace natal {

// The usage or the version when argument 1 asks for it; nothing otherwise.
std::optional<std::string> NatalEInformation(int argc, char** argv);

}  // namespace natal

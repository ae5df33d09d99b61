// The scratch directory of a fuzz target that reads its input from a file:
// made once under /tmp, removed when the target exits.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace natal::fuzz {

// The directory's path, with a trailing '/'.
inline const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/natal-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    static std::string made;
    made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return std::string(pattern) + "/";
  }();
  return directory;
}

// The file `path` holding `bytes` and nothing else.
inline void WriteScratchFile(const std::string& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) abort();
  std::fclose(file);
}

}  // namespace natal::fuzz

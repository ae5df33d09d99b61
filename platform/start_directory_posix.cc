/*
 * Resolves host paths against the current directory and changes that directory; relative paths
 * must be resolved before the change.
 */
#include "platform/start_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace natal {

std::optional<std::string> FromCurrentDirectory(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
  if (!here) return std::nullopt;
  const std::string base = here.get();
  // At the root, "/" and "a" give "/a", not "//a".
  return base + (base.back() == '/' ? "" : "/") + path;
}

std::string EnterDoorDirectory(const std::string& path) {
  // An empty path skips chdir and is reported as ENOENT.
  const int err = path.empty() ? ENOENT : chdir(path.c_str()) == 0 ? 0 : errno;
  if (err == 0) return {};
  return "Cannot change to the door directory " + path + ": " + std::strerror(err);
}

}  // namespace natal

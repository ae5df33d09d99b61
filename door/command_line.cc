#include "door/command_line.h"

#include <optional>

namespace natal {

std::string TakeCharsetOption(std::vector<std::string>& args, CallerCharset& charset) {
  constexpr std::string_view kOption = "--charset";
  const std::string wants = std::string(kOption) + " wants " + std::string(kCallerCharsetNames);
  for (auto it = args.begin(); it != args.end();) {
    if (*it != kOption) {
      ++it;
      continue;
    }
    const std::optional<CallerCharset> named =
        it + 1 == args.end() ? std::nullopt : CallerCharsetNamed(*(it + 1));
    if (!named) return wants;
    // A host that adds its own to a line that has one: the last counts.
    charset = *named;
    it = args.erase(it, it + 2);
  }
  return {};
}

}  // namespace natal

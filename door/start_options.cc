#include "door/start_options.h"

#include <cstddef>
#include <string_view>

namespace natal {
namespace {

const StartOption* FindOption(std::string_view arg) {
  for (const StartOption& option : kStartOptions) {
    if (option.name == arg) return &option;
  }
  return nullptr;
}

std::vector<std::string> IgnoredArguments(const std::vector<std::string>& args) {
  std::vector<std::string> ignored;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (const StartOption* option = FindOption(args[i])) {
      if (option->take != nullptr) ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      ignored.push_back(args[i]);
    }
  }
  return ignored;
}

std::string ErrorOf(const StartOption& option) {
  std::string error = std::string(option.name) + " " + std::string(option.wants);
  if (option.values != nullptr) error += " " + option.values();
  return error;
}

// Takes the options with a value of one pass (the early ones, or the
// others) out of `args`, with their values; what is left stays in order.
// False with the error set when one lacks its value or refuses it; `args`
// then holds what was left before it.
bool TakeOptions(std::vector<std::string>& args, bool early, StartOptions& options) {
  std::vector<std::string> rest;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const StartOption* option = FindOption(args[at]);
    if (option == nullptr || option->take == nullptr || option->early != early) {
      rest.push_back(std::move(args[at]));
      continue;
    }
    if (at + 1 == args.size() || !option->take(args[at + 1], options)) {
      options.error = ErrorOf(*option);
      options.error_before_screen = early;
      args = std::move(rest);
      return false;
    }
    ++at;  // its value
  }
  args = std::move(rest);
  return true;
}

}  // namespace

bool TakeCharset(std::string_view value, StartOptions& options) {
  const std::optional<CallerCharset> named = CallerCharsetNamed(value);
  if (!named) return false;
  options.charset = *named;
  options.charset_given = true;
  return true;
}

StartOptions ParseStartOptions(std::vector<std::string> args) {
  StartOptions options;
  if (!TakeOptions(args, true, options)) return options;
  options.ignored = IgnoredArguments(args);
  // After an error, the mode is what came before it (--help still answers).
  TakeOptions(args, false, options);
  options.mode_args = std::move(args);
  return options;
}

}  // namespace natal

#include "door/start_options.h"

#include <cstddef>
#include <string_view>

namespace natal {
namespace {

struct Option {
  std::string_view name;
  bool takes_value;
};

// Every option Natal-K knows.
constexpr Option kOptions[] = {
    {"-D", true},      {"--dropfile", true}, {"--dir", true},      {"--charset", true},
    {"--help", false}, {"-h", false},        {"--version", false}, {"--bulletin", true},
};

const Option* FindOption(std::string_view arg) {
  for (const Option& option : kOptions) {
    if (option.name == arg) return &option;
  }
  return nullptr;
}

std::vector<std::string> IgnoredArguments(const std::vector<std::string>& args) {
  std::vector<std::string> ignored;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (const Option* option = FindOption(args[i])) {
      if (option->takes_value) ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      ignored.push_back(args[i]);
    }
  }
  return ignored;
}

}  // namespace

std::string TakeCharsetOption(std::vector<std::string>& args, CallerCharset& charset) {
  constexpr std::string_view kOption = "--charset";
  const std::string wants = std::string(kOption) + " wants " + CallerCharsetChoices();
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

StartOptions ParseStartOptions(std::vector<std::string> args) {
  StartOptions options;
  const std::size_t before = args.size();
  options.charset_error = TakeCharsetOption(args, options.charset);
  options.charset_given = args.size() != before;
  if (!options.charset_error.empty()) return options;
  options.ignored = IgnoredArguments(args);
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& option = args[at];
    const bool dir = option == "--dir";
    const bool drop = option == "-D" || option == "--dropfile";
    const bool bulletin = option == "--bulletin";
    if (!dir && !drop && !bulletin) {
      options.mode_args.push_back(option);
      continue;
    }
    if (at + 1 == args.size() || args[at + 1].empty()) {
      options.error = option + (dir        ? " needs the door directory"
                                : bulletin ? " needs the directory for the bulletin files"
                                           : " needs the path of the drop file");
      return options;
    }
    // The value is taken whatever it looks like.
    ++at;
    if (dir) {
      options.door_directory = args[at];
    } else if (bulletin) {
      options.bulletin_directory = args[at];
    } else {
      options.drop_file = args[at];
    }
  }
  return options;
}

}  // namespace natal

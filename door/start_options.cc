#include "door/start_options.h"

#include <cstddef>

namespace natal {

StartOptions ParseStartOptions(const std::vector<std::string>& args) {
  StartOptions options;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& option = args[at];
    const bool dir = option == "--dir";
    const bool drop = option == "-D" || option == "--dropfile";
    if (!dir && !drop) {
      options.mode_args.push_back(option);
      continue;
    }
    if (at + 1 == args.size() || args[at + 1].empty()) {
      options.error =
          option + (dir ? " needs the door directory" : " needs the path of the drop file");
      return options;
    }
    // The value is taken whatever it looks like.
    ++at;
    if (dir) {
      options.door_directory = args[at];
    } else {
      options.drop_file = args[at];
    }
  }
  return options;
}

}  // namespace natal

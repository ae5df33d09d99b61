#include "door/start_options.h"

#include <cstddef>

namespace natal {

StartOptions ParseStartOptions(const std::vector<std::string>& args) {
  StartOptions options;
  std::size_t at = 0;
  for (; at < args.size(); at += 2) {
    const std::string& option = args[at];
    const bool dir = option == "--dir";
    const bool drop = option == "-D" || option == "--dropfile";
    if (!dir && !drop) break;
    if (at + 1 == args.size() || args[at + 1].empty()) {
      options.error =
          option + (dir ? " needs the door directory" : " needs the path of the drop file");
      return options;
    }
    if (dir) {
      options.door_directory = args[at + 1];
    } else {
      options.drop_file = args[at + 1];
    }
  }
  options.mode_args.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  return options;
}

}  // namespace natal

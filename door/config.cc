#include "door/config.h"

#include "door/door_run.h"
#include "platform/text_file.h"

namespace natal {

std::vector<std::string> ReadConfigLines(std::initializer_list<std::size_t> limits) {
  // Read from disk each time: the sysop may have saved a new file since.
  TextReader reader;
  reader.Open(kConfigFileName);
  std::vector<std::string> lines;
  lines.reserve(limits.size());
  for (std::size_t limit : limits) lines.push_back(reader.ReadLine(limit));
  reader.Close();
  return lines;
}

std::string ConfigLine(const DoorRun& run, std::size_t number, std::size_t limit) {
  if (number >= 1 && number <= run.config_lines.size()) {
    return run.config_lines[number - 1].substr(0, limit);
  }
  TextReader reader;
  reader.Open(kConfigFileName);
  std::string line;
  for (std::size_t n = 1; n <= number; ++n) line = reader.ReadLine(limit);
  reader.Close();
  return line;
}

}  // namespace natal

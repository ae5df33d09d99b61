#include "door/config.h"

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

}  // namespace natal

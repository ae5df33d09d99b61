#include "tools/natal_host/log.h"

#include <unistd.h>

namespace natal::host {

void Log(const std::string& line) {
  const std::string text = "natal-host: " + line + "\n";
  [[maybe_unused]] const ssize_t n = write(2, text.data(), text.size());
}

}  // namespace natal::host

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/product.h"
#include "tools/natal_host/host.h"

int main(int argc, char** argv) {
  // Descriptors 0 to 2 stay taken, so no socket lands on them and a door's
  // standard streams are never somebody's line.
  for (int fd = open("/dev/null", O_RDWR); fd >= 0 && fd <= 2; fd = open("/dev/null", O_RDWR)) {
  }
  natal::host::HostOptions options;
  const std::string error = natal::host::ParseHostOptions(argc, argv, options);
  if (error == "help") {
    std::puts(natal::host::kUsage);
    return 0;
  }
  if (error == "version") {
    // The door's version: the host is released with the door it runs.
    std::printf("natal-host %.*s\n", static_cast<int>(natal::product::kDoorVersion.size()),
                natal::product::kDoorVersion.data());
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "natal-host: %s\n%s\n", error.c_str(), natal::host::kUsage);
    return 2;
  }
  return natal::host::RunHost(options);
}

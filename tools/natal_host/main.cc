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
  std::string error;
  if (!natal::host::ParseHostOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "natal-host: %s\n%s\n", error.c_str(), natal::host::kUsage);
    return 2;
  }
  switch (options.request) {
    case natal::host::HostOptions::Request::kHelp:
      std::puts(natal::host::kUsage);
      return 0;
    case natal::host::HostOptions::Request::kVersion:
      // The door's version: the host is released with the door it runs.
      std::printf("natal-host %.*s\n", static_cast<int>(natal::product::kDoorVersion.size()),
                  natal::product::kDoorVersion.data());
      return 0;
    case natal::host::HostOptions::Request::kRun:
      break;
  }
  return natal::host::RunHost(options);
}

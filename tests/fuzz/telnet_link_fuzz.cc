// natal-host's telnet filter on any bytes from the caller's socket, cut into
// pieces at any place: the first byte sets the piece size. What reaches the
// door as keys is never longer than what came, an 0xFF key only comes from
// an escaped IAC IAC, and once libtelnet gives up the link stays failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/natal_host/telnet_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  natal::host::TelnetLink link;
  link.Negotiate();
  std::string typed;
  bool failed = false;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    typed += link.Receive(wire.substr(at, std::min(piece, wire.size() - at)));
    if (failed && !link.failed()) abort();
    failed = link.failed();
    // The door's answer goes out escaped: never shorter than the data.
    link.wire_out().clear();
    const std::string_view echo = wire.substr(at, std::min(piece, wire.size() - at));
    link.Send(echo);
    if (link.wire_out().size() < echo.size()) abort();
  }
  if (typed.size() > wire.size()) abort();
  const auto iac = [](std::string_view s) { return std::count(s.begin(), s.end(), '\xFF'); };
  if (2 * iac(typed) > iac(wire)) abort();
  return 0;
}

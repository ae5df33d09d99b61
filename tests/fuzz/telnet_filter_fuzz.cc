// The door's telnet port on any bytes from the caller, split at a place the
// input chooses: the caller's client is not ours to trust. The port never
// gives more bytes than came, gives the same data however the bytes are
// split, and what it sends of any data a telnet port reads back as that data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using natal::testing::TelnetReceived;
  using natal::testing::TelnetSent;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = data[0] % (bytes.size() + 1);

  const std::string whole = TelnetReceived({bytes});
  if (whole.size() > bytes.size()) abort();
  if (TelnetReceived({bytes.substr(0, cut), bytes.substr(cut)}) != whole) abort();

  // Data without CR (whose NUL or LF the reading side drops) survives the trip.
  std::string plain(bytes);
  for (char& c : plain) {
    if (c == '\r') c = ' ';
  }
  if (TelnetReceived({TelnetSent(plain)}) != plain) abort();
  return 0;
}

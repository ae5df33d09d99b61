// The telnet filter on any bytes, split at a place the input chooses: the
// caller's client is not ours to trust. The filter never gives more bytes
// than it took, gives the same data however the bytes are split, and what
// TelnetEscape makes of any data comes back as that data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/telnet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using natal::TelnetFilter;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = data[0] % (bytes.size() + 1);

  const std::string whole = TelnetFilter().FeedAll(bytes);
  if (whole.size() > bytes.size()) abort();
  TelnetFilter split;
  std::string parts = split.FeedAll(bytes.substr(0, cut));
  parts += split.FeedAll(bytes.substr(cut));
  if (parts != whole) abort();

  // Data without CR (whose NUL or LF the filter drops) survives the trip.
  std::string plain(bytes);
  for (char& c : plain) {
    if (c == '\r') c = ' ';
  }
  if (TelnetFilter().FeedAll(natal::TelnetEscape(plain)) != plain) abort();
  return 0;
}

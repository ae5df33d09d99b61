// The keyboard decoder on any bytes at any pace: standard input is whatever
// the sysop's terminal (or a pipe) sends. The first byte sets the gap in
// milliseconds between bytes, below and above the Esc timeout. Each byte
// gives at most one key, no key is a plain NUL or DEL, an extended key has a
// scan code, and a forced flush leaves nothing pending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using natal::Key;
  using natal::KeyDecoder;
  if (size == 0) return 0;
  const std::int64_t gap_ms = data[0] % (2 * KeyDecoder::kEscapeTimeoutMs);
  KeyDecoder decoder;
  std::size_t keys = 0;
  auto take_keys = [&] {
    while (decoder.HasKey()) {
      const Key key = decoder.PopKey();
      if (key.extended ? key.code == 0 : (key.code == 0 || key.code == 0x7F)) abort();
      ++keys;
    }
  };
  std::int64_t now = 0;
  for (std::size_t i = 1; i < size; ++i) {
    decoder.Feed(data[i], now);
    const int pending = decoder.PendingTimeoutMs(now);
    if (pending < -1 || pending > KeyDecoder::kEscapeTimeoutMs) abort();
    take_keys();
    now += gap_ms;
    decoder.Flush(now);
  }
  decoder.Flush(now, /*force=*/true);
  take_keys();
  if (decoder.PendingTimeoutMs(now) != -1) abort();
  if (keys > size - 1) abort();
  return 0;
}

// The local keyboard: standard input, decoded into PC keys. Bytes come as
// character keys; the terminal's escape sequences for arrows, Home, End,
// PgUp, PgDn, Ins, Del and F1-F10 as extended keys with the PC scan code;
// Backspace (0x7F) as 8; a lone Esc as 27.
//
// Standard input at its end (or /dev/null) is a missing keyboard, not a
// stream of keys: KeyPressed() is then false for ever, and ReadKey(), where
// only the local keyboard can answer, ends the program with a one-line
// message and exit code 255 instead of waiting for ever.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/key.h"

namespace natal {

class Console;

// Bytes in, PC keys out; time is passed in so a lone Esc is told from the
// start of a sequence without sleeping.
class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence.
  static constexpr int kEscapeTimeoutMs = 50;
  void Feed(std::uint8_t byte, std::int64_t now_ms);
  // Ends a pending sequence that has waited long enough (or at once when
  // `force`, at the end of input): a lone Esc becomes 27.
  void Flush(std::int64_t now_ms, bool force = false);
  bool HasKey() const { return !keys_.empty(); }
  Key PopKey();
  Key PeekKey() const { return keys_.front(); }
  // A character key (not an extended one) of this code is waiting anywhere
  // in the queue.
  bool Holds(std::uint8_t code) const;
  // Milliseconds until Flush would end a pending sequence, or -1.
  int PendingTimeoutMs(std::int64_t now_ms) const;

 private:
  // The byte after the first of a pending UTF-8 character or sequence.
  void FeedUtf8(std::uint8_t byte, std::int64_t now_ms);
  void FeedSequence(std::uint8_t byte, std::int64_t now_ms);

  std::deque<Key> keys_;
  std::string pending_;
  std::int64_t pending_since_ms_ = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // A key is waiting; never blocks.
  virtual bool KeyPressed() = 0;
  // Waits for a key (drawing the console first). Ctrl-Break (when enabled)
  // ends the program with exit code 255; a missing keyboard ends it with a
  // message and 255; a hang-up signal, once the program handles them,
  // ends it with kHangUpExitCode. While the console's screen does not fit
  // the terminal, keys typed are kept, not returned, until it does.
  virtual Key ReadKey() = 0;
  // Standard input has ended (or there is none).
  virtual bool Missing() const = 0;
  // Descriptor to poll for key bytes, -1 when there is none.
  virtual int poll_fd() const = 0;
};

struct KeyboardOptions {
  // Ctrl-C (0x03 in raw mode, or SIGINT) is Ctrl-Break: exit code 255.
  bool ctrl_c_is_break = false;
  // The program's name for the missing-keyboard message.
  std::string_view program = "Natal-K";
};

// The keyboard on standard input (none when `console` has no local side).
std::unique_ptr<Keyboard> OpenStandardInputKeyboard(Console& console, KeyboardOptions options);

}  // namespace natal

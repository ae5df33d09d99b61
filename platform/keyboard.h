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
#include <optional>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace natal {

class Console;

// One key press as the PC keyboard gives it: a character, or an extended
// key (an arrow, Home, F1, Ctrl-@...) known by its scan code. It stays one
// value all the way to whoever reads it, where DOS gave it as two codes, 0
// and then the scan code.
struct Key {
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool extended = false;
  friend bool operator==(const Key&, const Key&) = default;
};

// The character menus and fields take from a key: an extended key gives 0,
// which none of them accepts as a command or stores as text.
inline std::uint8_t MenuCharacter(Key key) { return key.extended ? 0 : key.code; }

// The value of a digit key from `lowest` to `highest` (both '0' to '9'); no
// value for every other key, an extended one included. The date fields of
// the enrolment and of Natal-E's form take only such a key.
inline std::optional<int> DigitValue(Key key, char lowest, char highest) {
  if (key.extended || key.code < static_cast<std::uint8_t>(lowest) ||
      key.code > static_cast<std::uint8_t>(highest)) {
    return std::nullopt;
  }
  return key.code - '0';
}

// A key's upper-case form: a to z become A to Z, every other key (letters
// above 127 included) is itself. Menus compare keys in this form.
inline std::uint8_t UpperCaseKey(std::uint8_t key) {
  return static_cast<std::uint8_t>(UpperCaseLetter(static_cast<char>(key)));
}

// The command a menu reads from a key: its character in upper case, 0 for an
// extended key (a scan code is not a letter typed).
inline std::uint8_t MenuCommand(Key key) { return UpperCaseKey(MenuCharacter(key)); }

// Character keys the programs act on.
namespace key {
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
}  // namespace key

namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
}  // namespace scan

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

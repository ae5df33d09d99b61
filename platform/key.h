// One key press as the PC keyboard gives it, and the few rules that read
// one: the character a menu or a field takes, a digit's value, a key's
// upper-case form. The keyboard that decodes keys is keyboard.h.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ascii.h"

namespace natal {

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

}  // namespace natal

#include "doorio/input.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "doorio/door_io.h"
#include "doorio/output.h"
#include "platform/console.h"
#include "platform/dos_text.h"

namespace natal {
namespace {

enum class KeyClass { kIgnored, kErase, kEnter, kCharacter };

constexpr std::uint8_t kLineFeed = 10;

KeyClass Classify(Key pressed) {
  // An extended key is the one key DOS gives as two codes, 0 and its scan
  // code: dropped whole, for its 0 would be a NUL in the line and its scan
  // code a letter (Del, 83, an S).
  if (pressed.extended) return KeyClass::kIgnored;
  const std::uint8_t key = pressed.code;
  if (key == key::kEnter) return KeyClass::kEnter;
  if (key == key::kBackspace || key == 16 || key == 127) return KeyClass::kErase;
  // A line is written to a text file, where NUL and LF end it and Ctrl-Z
  // (26, in 17 to 28) ends the file.
  if (key == 0 || (key >= 1 && key <= 6) || key == 9 || key == kLineFeed || key == 14 ||
      key == 15 || (key >= 17 && key <= 28) || key >= 128) {
    return KeyClass::kIgnored;
  }
  // 7, 11, 12, 29, 30, 31 and 32 to 126.
  return KeyClass::kCharacter;
}

}  // namespace

Key GetKey(DoorIo& io) { return io.line.WaitForKey(); }

std::string ReadLine(DoorIo& io, std::string_view mask, std::int16_t upper, std::int16_t maximum) {
  const std::size_t limit = std::min<std::size_t>(kTextLimit, std::max<std::int16_t>(maximum, 0));
  std::string line;
  for (;;) {
    const Key pressed = GetKey(io);
    std::uint8_t key = pressed.code;
    // Echo, bell and erase all go in the colours of the last text sent.
    const TextColour last = io.link.current_colour;
    switch (Classify(pressed)) {
      case KeyClass::kIgnored:
        break;
      case KeyClass::kErase:
        if (!line.empty()) {
          line.pop_back();
          SendBackspace(io);
        }
        break;
      case KeyClass::kEnter:
        SendNewLine(io);
        return line;
      case KeyClass::kCharacter: {
        if (upper == 1) key = UpperCaseKey(key);
        if (line.size() >= limit) {
          SendText(io, last, kBellText);
          break;
        }
        line.push_back(static_cast<char>(key));
        const char echo = mask.empty() ? static_cast<char>(key) : mask[0];
        SendText(io, last, std::string_view(&echo, 1));
        break;
      }
    }
  }
}

}  // namespace natal

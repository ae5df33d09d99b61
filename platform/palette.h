// The PC text palette, for the door and the editor alike: the sixteen
// colours by number, the blink bit, a colour as the door I/O kit sends it,
// and the one table from PC colour numbers to ANSI's.
#pragma once

#include <cstdint>

namespace natal {

namespace colour {
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kLightGrey = 7;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;
// Added to a foreground for Console::TextColor: the text blinks.
inline constexpr int kBlink = 128;
}  // namespace colour

// A colour as the door I/O kit sends it: background, foreground, and blink
// (1 blinks).
struct TextColour {
  std::uint8_t background = colour::kBlack;
  std::uint8_t foreground = colour::kLightGrey;
  std::uint8_t blink = 0;
  friend bool operator==(const TextColour&, const TextColour&) = default;
};

// A foreground on black, not blinking: all the door's own text.
constexpr TextColour OnBlack(std::uint8_t foreground) {
  return TextColour{colour::kBlack, foreground, 0};
}

// The SGR colour number of a PC colour 0 to 7 (the PC counts blue as 1,
// ANSI counts red as 1); above 7 the intensity bit is ignored.
constexpr int AnsiColour(int pc_colour) {
  constexpr int kTable[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kTable[pc_colour & 7];
}

}  // namespace natal

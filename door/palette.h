// The PC text palette colours the door's own screens use (background 0,
// no blink throughout).
#pragma once

#include <cstdint>

namespace natal::colour {

inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;

}  // namespace natal::colour

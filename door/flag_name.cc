/*
 * Turns a flag's two-character name into its number, and words the message for text that names
 * none.
 */
#include "door/flag_name.h"

namespace natal {

std::optional<std::uint8_t> FlagName(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  const char set = text[0];
  const char digit = text[1];
  if (set < 'A' || set > 'D' || digit < '1' || digit > '8') return std::nullopt;
  // The letter picks a group of eight: "C3" gives 2 * 8 + 3 = 19.
  return static_cast<std::uint8_t>((set - 'A') * 8 + (digit - '0'));
}

std::string NoSuchFlag(std::string_view text) {
  if (text.empty()) return "line 2 of Natal-K.Cfg is empty (no flag)";
  return "line 2 of Natal-K.Cfg, \"" + std::string(text) + "\", is none of A1 to D8";
}

}  // namespace natal

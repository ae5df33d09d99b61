// Letter case as the DOS programs knew it: only a to z and A to Z have a
// case; every other byte, the CP437 letters above 127 included, is itself.
// File names, user names, menu keys and drop-file names all fold this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace natal {

constexpr char UpperCaseLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowerCaseLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same text but for the case of a to z.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

// a-z to A-Z; every other byte unchanged.
std::string UpperCase(std::string_view text);

// The first character and every one after a space or a hyphen upper-cased,
// every other A-Z lower-cased: JOHN SMITH-JONES -> John Smith-Jones. How
// QuickBBS and the door write names.
std::string CapitaliseName(std::string_view text);

}  // namespace natal

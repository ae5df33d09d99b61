/*
 * Builds case-folded copies byte by byte, leaving the caller's text unchanged.
 */
#include "platform/ascii.h"

namespace natal {

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperCaseLetter(c);
  return result;
}

std::string CapitaliseName(std::string_view text) {
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    // The previous byte is already folded, but folding leaves spaces and hyphens alone, so the
    // test still holds.
    const bool starts_word = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
    result[i] = starts_word ? UpperCaseLetter(result[i]) : LowerCaseLetter(result[i]);
  }
  return result;
}

}  // namespace natal

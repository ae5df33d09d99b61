// Counted (Pascal) strings, as QuickBBS's files and Natal-K.Dat hold their
// names: a length byte, then a field of `width` characters; the bytes
// behind the length carry no meaning. Inline, as the birthday scan reads a
// name's length in its one test per record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace natal {

// The length the field at `field` holds. A length byte above the width
// comes only from a foreign or damaged file; the field holds no more, so
// that is all there is to read.
constexpr std::size_t CountedLength(const std::uint8_t* field, std::size_t width) {
  return field[0] < width ? field[0] : width;
}

// The text, valid as long as the field is.
inline std::string_view CountedText(const std::uint8_t* field, std::size_t width) {
  return {reinterpret_cast<const char*>(field + 1), CountedLength(field, width)};
}

// Writes `text`, cut to `width`, and its length; the bytes behind it stay
// as they were.
inline void PutCountedText(std::uint8_t* field, std::size_t width, std::string_view text) {
  const std::size_t length = std::min(text.size(), width);
  field[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.data(), length, field + 1);
}

}  // namespace natal

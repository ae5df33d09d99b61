// CP437, the PC's character set and the door's own, in the forms the
// programs show it: the sysop's terminal gets each byte's glyph, a caller's
// terminal the form its character set takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace natal {

// The glyph of a CP437 byte as UTF-8 (0x1B is the arrow glyph).
std::string_view Cp437Glyph(std::uint8_t byte);
// CP437 text to UTF-8, CR LF BS BEL kept, every other byte as its glyph.
std::string Cp437ToUtf8(std::string_view cp437);
// The CP437 byte whose glyph is `code_point` (0x20 to 0xFF, 0x7F excepted),
// so a key typed as UTF-8 reaches the program as its CP437 byte.
std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point);

// What a caller's terminal shows. Bytes 0x00 to 0x7F go to every caller as
// they are: the door's line ends, backspaces, bells and colour sequences
// are made of them. Only 0x80 to 0xFF change: kUtf8 sends each as the
// UTF-8 of its glyph, kAscii as one ASCII look-alike (so every column stays
// where it was), kCp437 as itself.
enum class CallerCharset { kCp437, kUtf8, kAscii };

// Every name a character set goes by, in one table.
struct CallerCharsetNames {
  CallerCharset charset;
  std::string_view setting;  // the value of the door's --charset
  std::string_view shown;    // as a caller reads it
  char letter;               // the key that picks it at natal-host's login
};
// In the order the door's --charset error lists them.
inline constexpr CallerCharsetNames kCallerCharsets[] = {
    {CallerCharset::kCp437, "cp437", "CP437", 'C'},
    {CallerCharset::kUtf8, "utf8", "UTF-8", 'U'},
    {CallerCharset::kAscii, "ascii", "ASCII", 'A'},
};
const CallerCharsetNames& NamesOf(CallerCharset charset);

// The setting's names: "cp437", "utf8", "ascii"; nothing for any other.
std::optional<CallerCharset> CallerCharsetNamed(std::string_view name);
// The setting's names as a choice: "cp437, utf8 or ascii".
std::string CallerCharsetChoices();
// The setting's name of `charset`, as CallerCharsetNamed takes it.
inline std::string_view CallerCharsetName(CallerCharset charset) {
  return NamesOf(charset).setting;
}

// The bytes a caller of `charset` is sent for one CP437 byte.
std::string_view CallerForm(CallerCharset charset, std::uint8_t byte);
// A whole CP437 text for such a caller, appended to `out`.
void AppendCallerForm(CallerCharset charset, std::string_view cp437, std::string& out);
std::string CallerForm(CallerCharset charset, std::string_view cp437);

}  // namespace natal

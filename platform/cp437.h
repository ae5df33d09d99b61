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

// The setting's names: "cp437", "utf8", "ascii"; nothing for any other.
std::optional<CallerCharset> CallerCharsetNamed(std::string_view name);
inline constexpr std::string_view kCallerCharsetNames = "cp437, utf8 or ascii";
// The setting's name of `charset`, as CallerCharsetNamed takes it.
std::string_view CallerCharsetName(CallerCharset charset);

// The bytes a caller of `charset` is sent for one CP437 byte.
std::string_view CallerForm(CallerCharset charset, std::uint8_t byte);
// A whole CP437 text for such a caller, appended to `out`.
void AppendCallerForm(CallerCharset charset, std::string_view cp437, std::string& out);
std::string CallerForm(CallerCharset charset, std::string_view cp437);

}  // namespace natal

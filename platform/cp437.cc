// Every CP437 byte has a glyph of its own, the control bytes included (the
// PC shows 0x01 as a face and 0x1B as an arrow), so a byte shown through this
// table can never act as a command to the sysop's terminal. 0x00 shows as a
// space, as the PC's blank glyph does.
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/cp437.h"

namespace natal {
namespace {

constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",       // 00
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",       // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",       // 20
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",       // 30
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",       // 40
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",       // 50
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",       // 60
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",       // 70
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",       // 80
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",       // 90
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",       // A0
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",       // B0
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",       // C0
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",       // D0
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",       // E0
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", "\u00A0",  // F0
};

// Code point of a glyph's UTF-8 form (the table holds valid UTF-8 only).
char32_t CodePoint(std::string_view utf8) {
  const auto b0 = static_cast<unsigned char>(utf8[0]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  char32_t cp = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return cp;
}

bool KeptAsItself(std::uint8_t byte) { return byte == 7 || byte == 8 || byte == 10 || byte == 13; }

// The ASCII look-alike of each byte 0x80 to 0xFF, 16 a row: an accented
// letter is its plain letter, the door's marks ∙ ≤ ≥ « » are * < > < >,
// anything else is '?' (written \? before '<' or '>', where "??" would
// start a trigraph).
constexpr std::string_view kAsciiHighHalf =
    "CueaaaaceeeiiiAA"    // 80 Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "E??ooouuyOU?????"    // 90 É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounN???????\?<>"   // A0 á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "????????????????"    // B0 shades and box lines
    "????????????????"    // C0
    "????????????????"    // D0
    "????????????????"    // E0 Greek letters and signs
    "?\?><?????*??????";  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
static_assert(kAsciiHighHalf.size() == 128);

// Every byte as itself, so each form is a view into static storage.
constexpr std::array<char, 256> kBytes = [] {
  std::array<char, 256> bytes{};
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return bytes;
}();

}  // namespace

std::string_view Cp437Glyph(std::uint8_t byte) { return kGlyphs[byte]; }

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (KeptAsItself(byte)) {
      out.push_back(c);
    } else {
      out.append(kGlyphs[byte]);
    }
  }
  return out;
}

const CallerCharsetNames& NamesOf(CallerCharset charset) {
  for (const CallerCharsetNames& names : kCallerCharsets) {
    if (names.charset == charset) return names;
  }
  return kCallerCharsets[0];
}

std::optional<CallerCharset> CallerCharsetNamed(std::string_view name) {
  for (const CallerCharsetNames& names : kCallerCharsets) {
    if (names.setting == name) return names.charset;
  }
  return std::nullopt;
}

std::string CallerCharsetChoices() {
  std::string text;
  const std::size_t count = std::size(kCallerCharsets);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += kCallerCharsets[i].setting;
  }
  return text;
}

std::string_view CallerForm(CallerCharset charset, std::uint8_t byte) {
  if (byte < 0x80 || charset == CallerCharset::kCp437) return {&kBytes[byte], 1};
  if (charset == CallerCharset::kUtf8) return kGlyphs[byte];
  return kAsciiHighHalf.substr(byte - 0x80u, 1);
}

void AppendCallerForm(CallerCharset charset, std::string_view cp437, std::string& out) {
  if (charset == CallerCharset::kCp437) {
    out.append(cp437);
    return;
  }
  for (char c : cp437) out.append(CallerForm(charset, static_cast<std::uint8_t>(c)));
}

std::string CallerForm(CallerCharset charset, std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  AppendCallerForm(charset, cp437, out);
  return out;
}

std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point) {
  static const auto* const kReverse = [] {
    auto* map = new std::unordered_map<char32_t, std::uint8_t>;
    // Printable ASCII and the high half only: a typed character never
    // becomes a control byte through its glyph.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
      if (byte == 0x7F) continue;
      map->emplace(CodePoint(kGlyphs[byte]), static_cast<std::uint8_t>(byte));
    }
    return map;
  }();
  const auto it = kReverse->find(code_point);
  if (it == kReverse->end()) return std::nullopt;
  return it->second;
}

}  // namespace natal

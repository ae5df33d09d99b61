#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace natal {
namespace {

TEST(Cp437Test, GlyphsOfControlAndHighBytes) {
  struct Case {
    std::uint8_t byte;
    const char* glyph;
  } cases[] = {{0x00, " "}, {0x01, "☺"}, {0x1B, "←"}, {0x7F, "⌂"}, {0x41, "A"},
               {0xAE, "«"}, {0xB2, "▓"}, {0xCD, "═"}, {0xF3, "≤"}, {0xFE, "■"}};
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
}

TEST(Cp437Test, TextKeepsOnlyCrLfBsBel) {
  EXPECT_EQ(Cp437ToUtf8("a\r\n\b\a\x1b[0m\t\xf9"), "a\r\n\b\a←[0m○∙");
}

TEST(Cp437Test, EveryPrintableGlyphLeadsBackToItsByte) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    const std::string_view glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    {
      // Decode the glyph's UTF-8 by hand: the table holds valid UTF-8.
      char32_t cp = 0;
      const auto b0 = static_cast<unsigned char>(glyph[0]);
      const int extra = b0 < 0x80 ? 0 : b0 >= 0xE0 ? 2 : 1;
      cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
      for (int i = 1; i <= extra; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(glyph[i]) & 0x3F);
      EXPECT_EQ(Cp437FromCodePoint(cp), static_cast<std::uint8_t>(byte)) << byte;
    }
  }
  EXPECT_EQ(Cp437FromCodePoint(U'☺'), std::nullopt);
}

// What each kind of caller is sent for a text of the door: the door's marks,
// letters of names, a box line, the no-break space, and the control bytes
// its line ends, bells and colour sequences are made of.
TEST(Cp437Test, CallerFormsOfTheDoorsTexts) {
  struct Case {
    const char* what;
    std::string cp437, utf8, ascii;
  } cases[] = {
      {"bullet", "\xF9", "∙", "*"},
      {"less or equal", "\xF3 ", "≤ ", "< "},
      {"greater or equal", " \xF2", " ≥", " >"},
      {"guillemets", "\xAF \xAF x \xAE \xAE", "» » x « «", "> > x < <"},
      {"accented letters", "\x82\x8E\x90\xA4", "éÄÉñ", "eAEn"},
      {"a name", "J\x81rgen M\x94ller", "Jürgen Möller", "Jurgen Moller"},
      {"a ligature and a sign", "\x91\x9C", "æ£", "??"},
      {"box lines", "\xD5\xCD\xB8\xB3", "╒═╕│", "????"},
      {"0xFF, the no-break space",
       "a\xFF"
       "b",
       "a\u00A0b", "a?b"},
      {"the middle dot beside the bullet", "\xFA", "·", "?"},
      {"control bytes", "\x1b[0;1;36m\r\n\b \b\a\x01\x7F", "\x1b[0;1;36m\r\n\b \b\a\x01\x7F",
       "\x1b[0;1;36m\r\n\b \b\a\x01\x7F"},
      {"NUL", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CallerForm(CallerCharset::kCp437, c.cp437), c.cp437);
    EXPECT_EQ(CallerForm(CallerCharset::kUtf8, c.cp437), c.utf8);
    EXPECT_EQ(CallerForm(CallerCharset::kAscii, c.cp437), c.ascii);
  }
}

// The forms byte by byte agree with the glyphs the sysop sees, never hold
// 0xFF (a telnet line would double it), and keep each ASCII column.
TEST(Cp437Test, EveryHighByteHasItsCallerForms) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    SCOPED_TRACE(byte);
    EXPECT_EQ(CallerForm(CallerCharset::kUtf8, b), Cp437Glyph(b));
    EXPECT_EQ(CallerForm(CallerCharset::kUtf8, b).find('\xFF'), std::string_view::npos);
    const std::string_view ascii = CallerForm(CallerCharset::kAscii, b);
    ASSERT_EQ(ascii.size(), 1u);
    EXPECT_TRUE(ascii[0] >= 0x21 && ascii[0] < 0x7F);
    EXPECT_EQ(CallerForm(CallerCharset::kCp437, b), std::string(1, static_cast<char>(b)));
  }
  std::string out = "kept ";
  AppendCallerForm(CallerCharset::kUtf8, "\xAE", out);
  EXPECT_EQ(out, "kept «");
}

TEST(Cp437Test, CharsetNames) {
  EXPECT_EQ(CallerCharsetNamed("cp437"), CallerCharset::kCp437);
  EXPECT_EQ(CallerCharsetNamed("utf8"), CallerCharset::kUtf8);
  EXPECT_EQ(CallerCharsetNamed("ascii"), CallerCharset::kAscii);
  for (const char* other : {"", "UTF8", "utf-8", "latin1", "cp4370"}) {
    EXPECT_EQ(CallerCharsetNamed(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace natal

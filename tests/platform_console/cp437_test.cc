#include <gtest/gtest.h>

#include "platform/console.h"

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

}  // namespace
}  // namespace natal

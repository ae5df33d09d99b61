#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace natal {
namespace {

// The keys decoded so far, written the DOS way: an extended key as 0 and
// its scan code.
void PopAll(KeyDecoder& decoder, std::vector<int>& keys) {
  while (decoder.HasKey()) {
    const Key key = decoder.PopKey();
    if (key.extended) keys.push_back(0);
    keys.push_back(key.code);
  }
}

std::vector<int> Decode(KeyDecoder& decoder, std::string_view bytes, std::int64_t now = 0) {
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), now);
  std::vector<int> keys;
  PopAll(decoder, keys);
  return keys;
}

std::vector<int> DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  auto keys = Decode(decoder, bytes);
  decoder.Flush(0, /*force=*/true);
  PopAll(decoder, keys);
  return keys;
}

TEST(KeyDecoderTest, TerminalSequencesBecomeScanCodes) {
  struct Case {
    const char* bytes;
    int scan;
  } cases[] = {
      {"\x1b[A", scan::kUp},    {"\x1b[B", scan::kDown},  {"\x1b[C", scan::kRight},
      {"\x1b[D", scan::kLeft},  {"\x1bOA", scan::kUp},    {"\x1bOD", scan::kLeft},
      {"\x1b[H", scan::kHome},  {"\x1b[F", scan::kEnd},   {"\x1bOH", scan::kHome},
      {"\x1bOF", scan::kEnd},   {"\x1b[1~", scan::kHome}, {"\x1b[2~", scan::kIns},
      {"\x1b[3~", scan::kDel},  {"\x1b[4~", scan::kEnd},  {"\x1b[5~", scan::kPgUp},
      {"\x1b[6~", scan::kPgDn}, {"\x1b[7~", scan::kHome}, {"\x1b[8~", scan::kEnd},
      {"\x1bOP", 59},           {"\x1bOQ", 60},           {"\x1bOR", 61},
      {"\x1bOS", 62},           {"\x1b[11~", 59},         {"\x1b[12~", 60},
      {"\x1b[13~", 61},         {"\x1b[14~", 62},         {"\x1b[15~", 63},
      {"\x1b[17~", 64},         {"\x1b[18~", 65},         {"\x1b[19~", 66},
      {"\x1b[20~", 67},         {"\x1b[21~", 68},         {"\x1b[[A", 59},
      {"\x1b[[B", 60},          {"\x1b[[C", 61},          {"\x1b[[D", 62},
      {"\x1b[[E", 63},          {"\x1b[1;5A", scan::kUp}, {"\x1b[3;2~", scan::kDel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), (std::vector<int>{0, c.scan})) << c.bytes + 1;
  }
}

TEST(KeyDecoderTest, PlainBytesAndBackspace) {
  EXPECT_EQ(DecodeAll("a\r\x03\x7f\b"), (std::vector<int>{'a', 13, 3, 8, 8}));
}

// Ctrl-@ (a NUL byte) is the extended key 0, 3, as on the PC: a lone 0
// would make the program take the next key typed as its scan code.
TEST(KeyDecoderTest, NulIsTheExtendedKeyCtrlAt) {
  EXPECT_EQ(DecodeAll(std::string_view("\0n", 2)), (std::vector<int>{0, 3, 'n'}));
  KeyDecoder decoder;
  decoder.Feed(0, 0);
  decoder.Feed(3, 0);
  EXPECT_EQ(decoder.PopKey(), (Key{3, true}));   // Ctrl-@: not Ctrl-C
  EXPECT_EQ(decoder.PopKey(), (Key{3, false}));  // a real Ctrl-C
}

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[99~x", {'x'}},    // unknown tilde key
      {"\x1b[Zx", {'x'}},      // shift-tab
      {"\x1bOxy", {'y'}},      // unknown SS3
      {"\x1b[[Zq", {'q'}},     // unknown Linux console key
      {"\x1b[?1;2cz", {'z'}},  // a terminal's answer to a query
      {"\x1b[12;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18Rk", {'k'}},  // overlong
      {"\x1b[1\rq", {13, 'q'}},  // broken off by a control byte
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.keys) << c.bytes + 1;
}

TEST(KeyDecoderTest, LoneEscapeWaitsForItsTimeout) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.PendingTimeoutMs(0), -1);
  decoder.Feed(27, 1000);
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_EQ(decoder.PendingTimeoutMs(1020), 30);
  decoder.Flush(1049);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Flush(1050);
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.PopKey(), (Key{27, false}));
  EXPECT_EQ(decoder.PendingTimeoutMs(1050), -1);
}

TEST(KeyDecoderTest, SequenceSplitAcrossFeedsWithinTheTimeout) {
  KeyDecoder decoder;
  EXPECT_TRUE(Decode(decoder, "\x1b", 0).empty());
  EXPECT_TRUE(Decode(decoder, "[", 20).empty());
  EXPECT_TRUE(Decode(decoder, "1", 30).empty());
  EXPECT_EQ(Decode(decoder, "5~", 45), (std::vector<int>{0, 63}));
}

TEST(KeyDecoderTest, BytesAfterTheTimeoutAreKeysOfTheirOwn) {
  KeyDecoder decoder;
  Decode(decoder, "\x1b", 0);
  EXPECT_EQ(Decode(decoder, "[A", 60), (std::vector<int>{27, '[', 'A'}));
}

TEST(KeyDecoderTest, EscapeFollowedByAKeyGivesBoth) {
  EXPECT_EQ(DecodeAll("\x1bx"), (std::vector<int>{27, 'x'}));
  EXPECT_EQ(DecodeAll("\x1b\x1b[A"), (std::vector<int>{27, 0, scan::kUp}));
  EXPECT_EQ(DecodeAll("\x1b"), (std::vector<int>{27}));
}

TEST(KeyDecoderTest, Utf8TextBecomesCp437) {
  EXPECT_EQ(DecodeAll("é«ü"), (std::vector<int>{0x82, 0xAE, 0x81}));
  EXPECT_EQ(DecodeAll("€a"), (std::vector<int>{'a'}));  // no CP437 form: dropped
  EXPECT_EQ(DecodeAll("\xc3"
                      "b"),
            (std::vector<int>{'b'}));                      // broken: dropped
  EXPECT_EQ(DecodeAll("\xa9z"), (std::vector<int>{'z'}));  // stray continuation
  EXPECT_EQ(DecodeAll("☺"), (std::vector<int>{}));         // never a control key through its glyph
}

}  // namespace
}  // namespace natal

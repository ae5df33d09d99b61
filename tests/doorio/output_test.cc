#include <gtest/gtest.h>

#include <string>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/input.h"
#include "doorio/output.h"
#include "platform/cp437.h"
#include "tests/doorio/kit_fixture.h"

namespace natal::testing {
namespace {

const std::string kEsc = "\x1b";

struct ColourCase {
  const char* what;
  int background, foreground, blink;
  std::string sequence;
};

class ColourCases : public KitTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourCases, GoToTheCallerBeforeTheText) {
  const ColourCase& c = GetParam();
  const auto bg = static_cast<std::uint8_t>(c.background);
  const auto fg = static_cast<std::uint8_t>(c.foreground);
  const auto blink = static_cast<std::uint8_t>(c.blink);
  EXPECT_EQ(ColourSequence(bg, fg, blink), c.sequence);
  MakeRemote(true);
  SendText(io, TextColour{bg, fg, blink}, "Hi");
  EXPECT_EQ(port->sent, c.sequence + "Hi");
}

// Every colour the door uses, and the blinking form.
INSTANTIATE_TEST_SUITE_P(
    Output, ColourCases,
    ::testing::Values(ColourCase{"fg4", 0, 4, 0, kEsc + "[0;0;31;40m"},
                      ColourCase{"fg10", 0, 10, 0, kEsc + "[0;1;32;40m"},
                      ColourCase{"fg11", 0, 11, 0, kEsc + "[0;1;36;40m"},
                      ColourCase{"fg12", 0, 12, 0, kEsc + "[0;1;31;40m"},
                      ColourCase{"fg13", 0, 13, 0, kEsc + "[0;1;35;40m"},
                      ColourCase{"fg14", 0, 14, 0, kEsc + "[0;1;33;40m"},
                      ColourCase{"blink_fg14_bg1", 1, 14, 1, kEsc + "[1;5;33;44m"},
                      ColourCase{"blink_fg1_bg3", 3, 1, 1, kEsc + "[0;5;34;46m"},
                      ColourCase{"steady_blink_2", 7, 6, 2, kEsc + "[0;0;33;47m"}),
    [](const ::testing::TestParamInfo<ColourCase>& param_info) { return param_info.param.what; });

using OutputTest = KitTest;

TEST_F(OutputTest, WhiteOnBlackSequenceAfterAnotherColour) {
  MakeRemote(true);
  SendText(io, TextColour{0, 10, 0}, "a");
  SendText(io, TextColour{0, 15, 0}, "b");
  EXPECT_EQ(port->sent, kEsc + "[0;1;32;40ma" + kEsc + "[0;1;37;40mb");
}

TEST_F(OutputTest, FirstWhiteTextAndRepeatedColoursSendNoSequence) {
  MakeRemote(true);
  SendText(io, TextColour{0, 15, 0}, "one ");
  SendText(io, TextColour{0, 12, 0}, "two ");
  SendLine(io, TextColour{0, 12, 0}, "three");
  EXPECT_EQ(port->sent, "one " + kEsc + "[0;1;31;40mtwo three\r\n");
}

TEST_F(OutputTest, NoEscapeAtAllWithoutGraphics) {
  MakeRemote(false);
  SendText(io, TextColour{0, 10, 0}, "a");
  SendText(io, TextColour{1, 14, 1}, "b");
  SendLine(io, TextColour{0, 4, 0}, "c");
  EXPECT_EQ(port->sent, "abc\r\n");
  EXPECT_EQ(LocalRow(1), "abc");
  // The colour state still follows the texts.
  EXPECT_EQ(io.link.current_colour.foreground, 4);
  EXPECT_EQ(io.link.current_colour.background, 0);
  EXPECT_EQ(io.link.current_colour.blink, 0);
}

TEST_F(OutputTest, LocalCopyGetsTheSequenceToo) {
  MakeRemote(true);
  SendText(io, TextColour{0, 11, 0}, "Hi");
  // Before the switch to standard output the sequence lands in the screen
  // as glyphs, as it did on DOS.
  EXPECT_EQ(LocalRow(1), kEsc + "[0;1;36;40mHi");
}

TEST_F(OutputTest, LocalCallerWithGraphicsSendsTheSequenceLocallyOnly) {
  io.caller.graphics = true;
  SendText(io, TextColour{0, 13, 0}, "x");
  EXPECT_EQ(LocalRow(1), kEsc + "[0;1;35;40mx");
  EXPECT_EQ(opened_port, -1);
}

TEST_F(OutputTest, BellSoundsAtTheCallersEndOnly) {
  MakeRemote();
  SendText(io, TextColour{0, 15, 0},
           "a\x07"
           "b");
  EXPECT_EQ(port->sent,
            "a\x07"
            "b");
  EXPECT_EQ(LocalRow(1), "ab");
  EXPECT_EQ(console->model().TakeBells(), 0);
}

TEST_F(OutputTest, BellSoundsLocallyForALocalCaller) {
  SendText(io, TextColour{0, 15, 0},
           "a\x07"
           "b");
  EXPECT_EQ(LocalRow(1), "ab");
  EXPECT_EQ(console->model().TakeBells(), 1);
}

TEST_F(OutputTest, LineEndIsCutAt255Characters) {
  MakeRemote();
  struct {
    std::size_t length;
    std::string expected_end;
  } cases[] = {{253, "x\r\n"}, {254, "x\r"}, {255, "xx"}, {300, "xx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    port->sent.clear();
    SendLine(io, TextColour{0, 15, 0}, std::string(c.length, 'x'));
    ASSERT_EQ(port->sent.size(), std::min<std::size_t>(c.length + 2, 255));
    EXPECT_EQ(port->sent.substr(port->sent.size() - c.expected_end.size()), c.expected_end);
  }
}

// The caller's character set changes the high bytes on the line only: the
// colour sequence, the line end and the 255-character limit stay as they
// were, and the sysop's screen keeps the CP437 bytes.
TEST_F(OutputTest, CallerCharsetChangesOnlyTheHighBytesOnTheLine) {
  struct Case {
    CallerCharset charset;
    std::string sent;
  } cases[] = {
      {CallerCharset::kCp437, kEsc + "[0;1;36;40m\xAF J\x81rgen \xF9\r\n"},
      {CallerCharset::kUtf8, kEsc + "[0;1;36;40m» Jürgen ∙\r\n"},
      {CallerCharset::kAscii, kEsc + "[0;1;36;40m> Jurgen *\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    console->ClrScr();
    io.link.current_colour = OnBlack(colour::kWhite);
    MakeRemote(true);
    io.line.set_charset(c.charset);
    SendLine(io, TextColour{0, 11, 0}, "\xAF J\x81rgen \xF9");
    EXPECT_EQ(port->sent, c.sent);
    EXPECT_EQ(LocalRow(1), kEsc + "[0;1;36;40m\xAF J\x81rgen \xF9");
  }
  // The limit counts characters, not the bytes they become.
  port->sent.clear();
  io.line.set_charset(CallerCharset::kUtf8);
  SendLine(io, TextColour{0, 11, 0}, std::string(300, '\xF9'));
  EXPECT_EQ(port->sent.size(), 255 * std::string_view("∙").size());
}

TEST_F(OutputTest, EmptyLineSendsJustTheLineEnd) {
  MakeRemote(true);
  SendLine(io, TextColour{0, 15, 0}, "");
  EXPECT_EQ(port->sent, "\r\n");
  port->sent.clear();
  SendLine(io, TextColour{0, 14, 0}, "");
  EXPECT_EQ(port->sent, kEsc + "[0;1;33;40m\r\n");
}

TEST_F(OutputTest, EmptyTextOnlyChangesTheColourState) {
  MakeRemote(false);
  SendText(io, TextColour{1, 14, 1}, "");
  EXPECT_EQ(port->sent, "");
  EXPECT_EQ(io.link.current_colour.background, 1);
  EXPECT_EQ(io.link.current_colour.foreground, 14);
  EXPECT_EQ(io.link.current_colour.blink, 1);
}

TEST_F(OutputTest, NewLineAndBackspaceGoToBothSides) {
  MakeRemote();
  SendText(io, TextColour{0, 15, 0}, "ab");
  SendBackspace(io);
  SendNewLine(io);
  SendText(io, TextColour{0, 15, 0}, "c");
  EXPECT_EQ(port->sent, "ab\b \b\r\nc");
  EXPECT_EQ(LocalRow(1), "a");
  EXPECT_EQ(LocalRow(2), "c");
}

TEST_F(OutputTest, NewLineRunsNoWatchdog) {
  MakeRemote();
  port->carrier = false;
  SendNewLine(io);
  EXPECT_EQ(port->sent, "\r\n");
}

TEST_F(OutputTest, LocalCallerSendsNothingToAPort) {
  SendLine(io, TextColour{0, 10, 0}, "Please wait, returning to QuickBBS ...");
  SendBackspace(io);
  EXPECT_EQ(LocalRow(1), "Please wait, returning to QuickBBS ...");
  EXPECT_EQ(opened_port, -1);
}

TEST_F(OutputTest, WriteLocalIsNeverSentToTheCaller) {
  MakeRemote();
  WriteLocalLine(io, "Error occured");
  WriteLocal(io, "x");
  EXPECT_EQ(port->sent, "");
  EXPECT_EQ(LocalRow(1), "Error occured");
  EXPECT_EQ(LocalRow(2), "x");
}

TEST_F(OutputTest, BackspaceChecksTheCarrierFirst) {
  MakeRemote();
  port->carrier = false;
  EXPECT_EQ(ExitCodeOf([&] { SendBackspace(io); }), exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, "");
  EXPECT_EQ(LocalRow(1), "");
}

// The colour sequence goes out whole, with no check between its
// characters; the text's first character is checked again.
TEST_F(OutputTest, ColourSequenceIsNotCheckedPerCharacter) {
  MakeRemote(true);
  port->drop_carrier_after = 1;
  EXPECT_EQ(ExitCodeOf([&] { SendText(io, TextColour{0, 10, 0}, "Hi"); }), exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, kEsc + "[0;1;32;40m");
}

// Any one of the three values differing from the state sends a sequence;
// blink is compared as given (2 is steady, yet differs from 0).
TEST_F(OutputTest, EachColourValueAloneSendsASequence) {
  struct {
    const char* what;
    std::uint8_t background, foreground, blink;
    std::string sequence;
  } cases[] = {
      {"background only", 1, 14, 0, kEsc + "[0;1;33;44m"},
      {"blink only", 0, 14, 1, kEsc + "[1;5;33;40m"},
      {"steady blink value only", 0, 14, 2, kEsc + "[0;1;33;40m"},
      {"same again", 0, 14, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeRemote(true);
    io.link.current_colour.background = 0;
    io.link.current_colour.foreground = 14;
    io.link.current_colour.blink = 0;
    port->sent.clear();
    SendText(io, TextColour{c.background, c.foreground, c.blink}, "x");
    EXPECT_EQ(port->sent, c.sequence + "x");
    EXPECT_EQ(io.link.current_colour.background, c.background);
    EXPECT_EQ(io.link.current_colour.blink, c.blink);
  }
}

// A caller on a socket, pty or pipe: only a write meets a hang-up there.
class WholeTextLineTest : public KitTest {
 protected:
  void MakeStreamRemote(bool graphics) {
    MakeRemote(graphics);
    port->texts_whole = true;
  }
};

// What the door's texts make of a line: the greeting's pieces in their
// colours, an echo and its erase, a line end of its own.
void SendSomeLines(DoorIo& io) {
  SendText(io, TextColour{0, 14, 0}, "\xAE ");
  SendText(io, TextColour{0, 15, 0}, "Happy Birthday to ");
  SendText(io, TextColour{0, 15, 0}, "Ann \xFF\x07");
  SendLine(io, TextColour{0, 14, 0}, " \xAF");
  SendText(io, TextColour{0, 15, 0}, "ab");
  SendBackspace(io);
  SendNewLine(io);
}

// Byte for byte what a modem line gets, in one write when the door next
// waits; the sysop's screen the same.
TEST_F(WholeTextLineTest, SendsTheSameBytesOneWriteALine) {
  for (bool graphics : {false, true}) {
    for (CallerCharset charset : {CallerCharset::kCp437, CallerCharset::kUtf8}) {
      SCOPED_TRACE(std::to_string(graphics) + " " + std::string(CallerCharsetName(charset)));
      console->ClrScr();
      io.link.current_colour = OnBlack(colour::kWhite);
      MakeRemote(graphics);
      io.line.set_charset(charset);
      SendSomeLines(io);
      const std::string by_byte = port->sent;
      const std::string screen = LocalRow(1) + "|" + LocalRow(2);

      console->ClrScr();
      io.link.current_colour = OnBlack(colour::kWhite);
      MakeStreamRemote(graphics);
      io.line.set_charset(charset);
      SendSomeLines(io);
      EXPECT_EQ(port->sent, "");
      Delay(io, 0);
      EXPECT_EQ(port->sent, by_byte);
      EXPECT_EQ(port->writes.size(), 1u);
      EXPECT_EQ(LocalRow(1) + "|" + LocalRow(2), screen);
    }
  }
}

// A hang-up met by the write: the caller's screen and the sysop's both end
// after the last character that reached the line whole, and the run ends
// with 1 even with no check after the write (the goodbye).
TEST_F(WholeTextLineTest, HangUpInTheWriteCutsTheLocalCopyThere) {
  struct Case {
    long reached;
    std::string local;
  } cases[] = {
      {0, ""},          {3, "x\xAE"},        // the UTF-8 » is 2 bytes: both went
      {4, "x\xAE"},                          // 1 byte of the next »
      {5, "x\xAE\xAE"}, {8, "x\xAE\xAEyz"},  // all but the line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reached);
    console->ClrScr();
    MakeStreamRemote(false);
    io.line.set_charset(CallerCharset::kUtf8);
    port->drop_carrier_after = c.reached;
    SendText(io, TextColour{0, 15, 0}, "x\xAE");
    SendLine(io, TextColour{0, 15, 0}, "\xAEyz");
    EXPECT_EQ(port->sent, "");  // gathered
    EXPECT_EQ(ExitCodeOf([&] { Delay(io, 0); }), exit_code::kCarrierLost);
    EXPECT_EQ(port->sent.size(), static_cast<std::size_t>(c.reached));
    EXPECT_EQ(LocalRow(1), c.local);
  }
}

// What waits for the caller (a key, a pause) comes after the gathered
// texts have gone, and a long run of texts goes before the run is over.
TEST_F(WholeTextLineTest, APromptGoesBeforeTheWait) {
  MakeStreamRemote(false);
  SendText(io, TextColour{0, 15, 0}, "Your answer ? ");
  port->Type("y");
  EXPECT_EQ(GetKey(io).code, 'y');
  EXPECT_EQ(port->sent, "Your answer ? ");
  SendText(io, TextColour{0, 15, 0}, "Thanks");
  Delay(io, 300);
  EXPECT_EQ(port->sent, "Your answer ? Thanks");
  EXPECT_EQ(LocalRow(1), "Your answer ? Thanks");
  port->sent.clear();
  for (int i = 0; i < 100; ++i) SendLine(io, TextColour{0, 15, 0}, std::string(70, 'g'));
  EXPECT_GE(port->sent.size(), 4096u);
  EXPECT_LT(port->sent.size(), 100u * 72);
}

}  // namespace
}  // namespace natal::testing

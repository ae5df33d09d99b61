/*
 * Draws the sysop's two-row status bar on the fixture's screen and reads it back as text and as
 * colour attributes. A test fills in the caller, and where it matters ExitInfo.BBS, then calls
 * DrawStatusLine and mostly compares whole 80-column rows, so a stray character anywhere in the
 * row fails too. The call also changes state that outlives it: the caller's name and location are
 * stored back with new capitals, and the window and text colour stay as the bar left them.
 */
#include "door/status_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/door/qbbs_fixture.h"
#include "tests/support/console_reading.h"

namespace natal::testing {
namespace {

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Fields at their columns on an 80-column row.
std::string Columns(std::initializer_list<std::pair<int, std::string>> fields) {
  // Columns count from 1 as on the screen, so column 37 is index 36 of the string. Fields are laid
  // down in the order given, and a later one replaces what it overlaps.
  std::string row(80, ' ');
  for (const auto& [column, text] : fields) {
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  }
  return row;
}

class StatusLineTest : public QbbsFixture {
 protected:
  // Leaves caller.local alone, so a test that depends on it has to set it by other means.
  void Caller(std::string name, std::string location, std::string baud, bool graphics,
              std::int16_t security) {
    io_.caller.caller_name = std::move(name);
    io_.caller.location = std::move(location);
    io_.caller.baud_text = std::move(baud);
    io_.caller.graphics = graphics;
    io_.caller.security_level = security;
  }
  // Compares all 80 cells of both rows, blanks included, so a gap in the bar between two fields is
  // caught. 0x1F is bright white on blue.
  void ExpectBarColours() {
    EXPECT_EQ(Attrs(24), std::vector<std::uint8_t>(80, 0x1F));
    EXPECT_EQ(Attrs(25), std::vector<std::uint8_t>(80, 0x1F));
  }
};

TEST_F(StatusLineTest, LocalCaller) {
  Caller("JOHN SMITH", "oslo, NORWAY", "0 BAUD,N,8,1", false, 10);
  DrawStatusLine(run_);
  EXPECT_EQ(RowText(Screen(), 24),
            Columns({{1, "John Smith"}, {37, "Oslo, Norway"}, {63, " Local"}, {71, "S=10"}}));
  EXPECT_EQ(RowText(Screen(), 25), Columns({{1, "(Ascii)"}}));
  ExpectBarColours();
  // The new capitals are written back to the caller, so later steps read John Smith and not the
  // JOHN SMITH that was put in.
  EXPECT_EQ(io_.caller.caller_name, "John Smith");
  EXPECT_EQ(io_.caller.location, "Oslo, Norway");
}

TEST_F(StatusLineTest, GraphicsCallerAt2400WantingAChat) {
  dir_.WriteFile("qbbs/ExitInfo.BBS", ExitInfoRecord(1));
  MakeRemoteCaller("ann lee", true);
  // Comes after MakeRemoteCaller so that the speed, location and security level are the ones given
  // here, whatever that helper filled in.
  Caller("ann lee", "bergen", "2400 BAUD,N,8,1", true, 100);
  DrawStatusLine(run_);
  EXPECT_EQ(RowText(Screen(), 24),
            Columns({{1, "Ann Lee"}, {37, "Bergen"}, {63, "B=2400"}, {71, "S=100"}}));
  EXPECT_EQ(RowText(Screen(), 25), Columns({{1, "(Graphics)"}, {37, "(Want-Chat)"}}));
  ExpectBarColours();
  EXPECT_EQ(Sent(), "");  // nothing of the bar goes to the caller
}

// The byte is compared with 1 and not tested for being nonzero: 2 and 255 leave column 37 blank.
TEST_F(StatusLineTest, WantChatByteOtherThanOneShowsNothing) {
  for (int want_chat : {0, 2, 255}) {
    SCOPED_TRACE(want_chat);
    dir_.WriteFile("qbbs/ExitInfo.BBS", ExitInfoRecord(static_cast<std::uint8_t>(want_chat)));
    Caller("Ann", "Here", "0 BAUD,N,8,1", true, 0);
    DrawStatusLine(run_);
    EXPECT_EQ(RowText(Screen(), 25), Columns({{1, "(Graphics)"}}));
    ExpectBarColours();
  }
}

// The whole speed text has to match, including case, parity and the absence of a trailing space.
// Anything else, 38400 among it, leaves the label blank and is no error.
TEST_F(StatusLineTest, SpeedLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"300 BAUD,N,8,1", "B=300"},   {"1200 BAUD,N,8,1", "B=1200"},   {"4800 BAUD,N,8,1", "B=4800"},
      {"9600 BAUD,N,8,1", "B=9600"}, {"19200 BAUD,N,8,1", "B=19200"}, {"2400 BAUD,E,7,1", ""},
      {"2400 baud,n,8,1", ""},       {"38400 BAUD,N,8,1", ""},        {"2400 BAUD,N,8,1 ", ""}};
  for (const auto& [speed, label] : cases) {
    SCOPED_TRACE(speed);
    Caller("Ann", "Here", speed, false, 0);
    DrawStatusLine(run_);
    EXPECT_EQ(RowText(Screen(), 24), Columns({{1, "Ann"}, {37, "Here"}, {63, label}, {71, "S=0"}}));
    ExpectBarColours();
  }
}

TEST_F(StatusLineTest, SecurityLevelInDecimal) {
  const std::pair<std::int16_t, const char*> cases[] = {
      {0, "S=0"}, {100, "S=100"}, {32767, "S=32767"}, {-1, "S=-1"}};
  for (const auto& [level, text] : cases) {
    Caller("Ann", "Here", "0 BAUD,N,8,1", false, level);
    DrawStatusLine(run_);
    // Index 70 is column 71, which leaves ten columns. The expected text is padded to the same
    // ten, so leftovers behind a short number would show.
    EXPECT_EQ(RowText(Screen(), 24).substr(70), Padded(text).substr(0, 10));
  }
}

// The 35 letters of the name end at column 35. The location gets columns 37 to 62, 26 characters,
// and stops before the speed field even though this speed has no label. Only the display is cut:
// the stored location keeps all 255 characters.
TEST_F(StatusLineTest, LongFieldsAreOverwrittenByTheNextAndNeverWrap) {
  const std::string location(255, 'x');
  Caller(std::string(35, 'n'), location, "nonsense", false, 5);
  Screen().SetWindow(1, 1, 80, 25);
  Screen().GotoXY(1, 1);
  Screen().Write("row one stays");
  DrawStatusLine(run_);
  EXPECT_EQ(
      RowText(Screen(), 24),
      Columns({{1, "N" + std::string(34, 'n')}, {37, "X" + std::string(25, 'x')}, {71, "S=5"}}));
  EXPECT_EQ(RowText(Screen(), 25), Columns({{1, "(Ascii)"}, {37, " "}}));
  EXPECT_EQ(Row(1), "row one stays");
  EXPECT_EQ(io_.caller.location, "X" + std::string(254, 'x'));
  ExpectBarColours();
}

TEST_F(StatusLineTest, RowsTwoToTwentyThreeAreBlackened) {
  Caller("Ann", "Here", "0 BAUD,N,8,1", false, 0);
  DrawStatusLine(run_);
  for (int y = 2; y <= 23; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // Attribute 0 is black on black, so the fill character is present but not visible. The
      // assertion stops at the first wrong cell, as a failure could otherwise repeat for 22 rows
      // of 80.
      ASSERT_EQ(Screen().At(x, y), (Cell{0xB2, 0x00})) << x << "," << y;
    }
  }
  // The full window and the bar's colour are still set on return, so whoever writes next has to
  // choose its own.
  EXPECT_EQ(Screen().window(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(TextAttr(Screen()), 0x1F);
}

TEST_F(StatusLineTest, MissingExitInfoEndsWithErrorTwo) {
  std::filesystem::remove(dir_.path() + "/qbbs/ExitInfo.BBS");
  Caller("Ann", "Here", "0 BAUD,N,8,1", false, 0);
  EXPECT_EQ(ExitCodeOf([&] { DrawStatusLine(run_); }), 2);
}

TEST_F(StatusLineTest, StatusLineSwitchesOnlyFortyColumnModes) {
  for (const ModeCase& c : kEightyColumnModeCases) {
    SCOPED_TRACE(c.before);
    Screen().SetTextMode(c.before);
    // Each round starts from the full window, so that the text written next is placed relative to
    // the whole screen.
    Screen().SetWindow(1, 1, 80, 25);
    Screen().Write("row one");
    io_.caller.caller_name = "Ann";
    io_.caller.baud_text = "0 BAUD,N,8,1";
    DrawStatusLine(run_);
    EXPECT_EQ(Screen().text_mode(), c.after);
    // A switch clears the screen; a kept mode leaves row 1 alone.
    EXPECT_EQ(Row(1), c.before == c.after ? "row one" : "");
    EXPECT_EQ(Row(24).substr(0, 3), "Ann");
    EXPECT_EQ(Screen().At(80, 25).attr, 0x1F);
  }
}

}  // namespace
}  // namespace natal::testing

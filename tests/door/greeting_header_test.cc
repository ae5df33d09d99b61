/*
 * Checks the text, colours and date of the greeting header as the caller receives them.
 * ShowGreetingHeader takes the date from the fake clock, so a test sets the clock first and then
 * compares the bytes on the fake port.
 */
#include "door/greeting_header.h"

#include <gtest/gtest.h>

#include "tests/door/door_fixture.h"

namespace natal::testing {
namespace {

using GreetingHeaderTest = DoorFixture;

TEST_F(GreetingHeaderTest, ColoursAndTextsOnTuesday21December1993) {
  MakeRemoteCaller("Abc Def", /*graphics=*/true);
  ShowGreetingHeader(io_);
  // White is the start-up colour, so the first text sends no sequence.
  EXPECT_EQ(Sent(),
            "Birthday Greetings from the Tuesday "
            "\x1b[0;1;32;40m\xF3 "
            "\x1b[0;1;37;40m21-Dec-93, 14:05"
            "\x1b[0;1;32;40m \xF2\r\n"
            "\x1b[0;1;37;40m \r\n");
}

struct HeaderCase {
  int year, month, day, hour, minute;
  const char* line;
};

TEST_F(GreetingHeaderTest, YearDigitsOnlyFrom1990To2050) {
  // The pairs 1989/1990 and 2050/2051 stand on both sides of the limits: outside them the year is
  // left out but its hyphen stays, as in 31-Dec-.
  const HeaderCase cases[] = {
      {1989, 12, 31, 23, 59, "the Sunday \xF3 31-Dec-, 23:59 \xF2"},
      {1990, 1, 1, 0, 0, "the Monday \xF3 01-Jan-90, 00:00 \xF2"},
      {2000, 1, 1, 9, 7, "the Saturday \xF3 01-Jan-00, 09:07 \xF2"},
      {2050, 12, 31, 23, 59, "the Saturday \xF3 31-Dec-50, 23:59 \xF2"},
      {2051, 3, 5, 10, 15, "the Sunday \xF3 05-Mar-, 10:15 \xF2"},
      {1993, 12, 22, 8, 0, "the Wednesday \xF3 22-Dec-93, 08:00 \xF2"},
  };
  MakeRemoteCaller("Abc Def", /*graphics=*/false);
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.line);
    port_->sent.clear();
    SetClock(c.year, c.month, c.day, c.hour, c.minute);
    ShowGreetingHeader(io_);
    EXPECT_EQ(Sent(), std::string("Birthday Greetings from ") + c.line + "\r\n \r\n");
  }
}

// A clock that moves on by a minute at every reading: a header made of
// several readings would show a time that never went with its date.
class SteppingClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  // The time moves on after the reading is taken, so the first call still gives Friday 23:59 and a
  // second would give Saturday 00:00.
  LocalDateTime Now() override {
    const LocalDateTime now = FakeClock::Now();
    Advance(60000);
    return now;
  }
};

TEST(GreetingHeaderClockTest, OneReadingForWeekdayDateAndTime) {
  SteppingClock clock(1993, 12, 31, 23, 59);
  FakeKeyboard keyboard(clock);
  FakeInputWaiter waiter(clock);
  auto console = Console::Open(ConsoleKind::kNone, false);
  // Built by hand because DoorFixture is tied to a plain FakeClock.
  DoorIo io(DoorServices{*console, keyboard, clock, waiter, nullptr});
  auto port = std::make_unique<FakeSerialPort>(clock);
  // Bound before the move, so the bytes can still be read once the line owns the port.
  FakeSerialPort& sent = *port;
  io.line.Attach(std::move(port));
  io.caller.local = false;
  io.caller.minutes_left = 1000;
  ShowGreetingHeader(io);
  EXPECT_NE(sent.sent.find("the Friday \xF3 31-Dec-93, 23:59 \xF2"), std::string::npos)
      << sent.sent;
}

}  // namespace
}  // namespace natal::testing

// Where the watchdog runs and where it does not, and which colour changes
// send a sequence: the points a plausible slip in the kit would get wrong
// without any of the broader tests noticing.
#include <gtest/gtest.h>

#include <string>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "tests/doorio/kit_fixture.h"

namespace natal::testing {
namespace {

const std::string kEsc = "\x1b";

using KitAuditTest = KitTest;

// A key already waiting on either side is returned only after a carrier
// check: a caller who typed and hung up is not answered.
TEST_F(KitAuditTest, WaitingKeyIsNotReturnedWithoutCarrier) {
  struct {
    const char* what;
    bool on_line;
  } cases[] = {{"caller's byte", true}, {"local key", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeRemote();
    if (c.on_line) {
      port->Type("y");
    } else {
      keyboard.Type("y");
    }
    port->carrier = false;
    EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kCarrierLost);
  }
}

// The same check counts the caller's minute when one has begun.
TEST_F(KitAuditTest, WaitingKeyCountsANewMinute) {
  for (bool on_line : {true, false}) {
    SCOPED_TRACE(on_line);
    MakeRemote(false, 10);
    clock.Advance(60000);
    if (on_line) {
      port->Type("y");
    } else {
      keyboard.Type("y");
    }
    EXPECT_EQ(GetKey(io), 'y');
    EXPECT_EQ(io.caller.minutes_left, 9);
    EXPECT_EQ(io.caller.idle_minutes_left, 0);  // no wait began
  }
}

TEST_F(KitAuditTest, BackspaceChecksTheCarrierFirst) {
  MakeRemote();
  port->carrier = false;
  EXPECT_EQ(ExitCodeOf([&] { SendBackspace(io); }), exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, "");
  EXPECT_EQ(LocalRow(1), "");
}

// The colour sequence goes out whole, with no check between its
// characters; the text's first character is checked again.
TEST_F(KitAuditTest, ColourSequenceIsNotCheckedPerCharacter) {
  MakeRemote(true);
  port->drop_carrier_after = 1;
  EXPECT_EQ(ExitCodeOf([&] { SendText(io, 0, 10, 0, "Hi"); }), exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, kEsc + "[0;1;32;40m");
}

// Any one of the three values differing from the state sends a sequence;
// blink is compared as given (2 is steady, yet differs from 0).
TEST_F(KitAuditTest, EachColourValueAloneSendsASequence) {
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
    io.caller.current_colour.background = 0;
    io.caller.current_colour.foreground = 14;
    io.caller.current_colour.blink = 0;
    port->sent.clear();
    SendText(io, c.background, c.foreground, c.blink, "x");
    EXPECT_EQ(port->sent, c.sequence + "x");
    EXPECT_EQ(io.caller.current_colour.background, c.background);
    EXPECT_EQ(io.caller.current_colour.blink, c.blink);
  }
}

// A local keyboard that takes a while to look at (the screen is drawn
// first), as a real terminal may.
class SlowKeyboard : public FakeKeyboard {
 public:
  SlowKeyboard(FakeClock& clock, int cost_ms)
      : FakeKeyboard(clock), clock_(clock), cost_(cost_ms) {}
  bool KeyPressed() override {
    clock_.Advance(cost_);
    return FakeKeyboard::KeyPressed();
  }

 private:
  FakeClock& clock_;
  int cost_;
};

// A minute boundary that passes while the keyboard is looked at is still
// counted when it comes, not a minute later: the silent caller is ended at
// the sixth boundary of the wait, as with a keyboard that costs nothing.
TEST_F(KitAuditTest, BoundaryPassingDuringTheKeyboardLookIsCountedAtOnce) {
  clock.Set(1993, 12, 21, 14, 5, 59);
  // GetKey looks at the keyboard once before its wait (to 14:05:59.950);
  // the first look inside the wait crosses 14:06.
  clock.Advance(850);
  SlowKeyboard slow(clock, 100);
  DoorIo remote(DoorServices{*console, slow, clock, waiter, io.services.open_port});
  remote.caller.local = false;
  remote.caller.minutes_left = 60;
  remote.port = remote.services.open_port(0);
  remote.caller.last_minute_stamp = CurrentStamp();
  EXPECT_EQ(ExitCodeOf([&] { GetKey(remote); }), exit_code::kInactivity);
  EXPECT_EQ(port->sent, "\x07\x07\x07\x07");
  EXPECT_EQ(remote.caller.minutes_left, 54);  // 14:06 to 14:11, six minutes
  EXPECT_EQ(clock.Now().minute, 11);
}

// The first name empty but a last name given: the space still joins them.
TEST_F(KitAuditTest, DropFileJoinsAnEmptyFirstName) {
  ScopedTempDir dir;
  dir.WriteFile("DORINFO1.DEF",
                "B\r\nS\r\nN\r\nCOM0\r\n2400\r\n0\r\n\r\nSMITH\r\nEde\r\n1\r\n10\r\n5\r\n");
  ReadDropFile(io, "");
  EXPECT_EQ(io.caller.caller_name, " SMITH");
}

}  // namespace
}  // namespace natal::testing

#include <gtest/gtest.h>

#include <string>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/input.h"
#include "doorio/output.h"
#include "tests/doorio/kit_fixture.h"

namespace natal::testing {
namespace {

constexpr std::int64_t kMinute = 60000;

using WatchdogTest = KitTest;

TEST_F(WatchdogTest, FirstTextCountsAMinuteAtOnce) {
  MakeRemote(false, 60);
  io.link.last_minute_stamp = 0;  // as at start-up
  SendText(io, TextColour{0, 15, 0}, "Hi");
  SendText(io, TextColour{0, 15, 0}, "there");
  EXPECT_EQ(io.caller.minutes_left, 59);
  EXPECT_EQ(port->sent, "Hithere");
  EXPECT_EQ(io.link.last_minute_stamp, 14 * 60 + 5);
}

TEST_F(WatchdogTest, FirstCheckAtMidnightCountsNothing) {
  clock.Set(1993, 12, 22, 0, 0, 10);
  MakeRemote(false, 60);
  io.link.last_minute_stamp = 0;
  SendText(io, TextColour{0, 15, 0}, "x");
  EXPECT_EQ(io.caller.minutes_left, 60);
}

TEST_F(WatchdogTest, CallerWithoutMinutesEndsBeforeTheFirstCharacter) {
  for (int minutes : {1, 0, -32768}) {
    SCOPED_TRACE(minutes);
    MakeRemote(true, static_cast<std::int16_t>(minutes));
    io.link.last_minute_stamp = 0;
    EXPECT_EQ(ExitCodeOf([&] {
                SendLine(io, TextColour{0, 10, 0}, "You have no time left");
              }),
              exit_code::kNoMinutesLeft);
    EXPECT_EQ(port->sent, "");  // not even the colour sequence
  }
}

TEST_F(WatchdogTest, SeveralMinuteBoundariesBetweenChecksCountOne) {
  MakeRemote(false, 60);
  clock.Advance(3 * kMinute);
  SendText(io, TextColour{0, 15, 0}, "x");
  EXPECT_EQ(io.caller.minutes_left, 59);
  clock.Advance(kMinute);
  SendText(io, TextColour{0, 15, 0}, "y");
  EXPECT_EQ(io.caller.minutes_left, 58);
}

TEST_F(WatchdogTest, CarrierDroppedMidTextEndsBeforeTheNextCharacter) {
  MakeRemote();
  port->drop_carrier_after = 3;
  EXPECT_EQ(ExitCodeOf([&] {
              SendText(io, TextColour{0, 15, 0}, "Hello");
            }),
            exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, "Hel");
  EXPECT_EQ(LocalRow(1), "Hel");
}

TEST_F(WatchdogTest, TransmitterStuckForAMinuteIsLostCarrier) {
  MakeRemote();
  port->transmitter_stuck = true;
  port->clock_for_stuck = &clock;
  const std::int64_t start = clock.now_ms();
  EXPECT_EQ(ExitCodeOf([&] { SendText(io, TextColour{0, 15, 0}, "x"); }), exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, "");
  EXPECT_GE(clock.now_ms() - start, kTransmitterGiveUpMs);
  EXPECT_LT(clock.now_ms() - start, kTransmitterGiveUpMs + 2000);
}

TEST_F(WatchdogTest, TransmitterStuckEndsAtOnceWhenThePeerHangsUp) {
  MakeRemote();
  port->transmitter_stuck = true;
  port->clock_for_stuck = &clock;
  port->carrier = false;
  const std::int64_t start = clock.now_ms();
  // A line end goes without a check first: only the wait meets the hang-up.
  EXPECT_EQ(ExitCodeOf([&] { SendNewLine(io); }), exit_code::kCarrierLost);
  EXPECT_LE(clock.now_ms() - start, 1000);
}

// The host stopping its doors (SIGTERM, SIGHUP) ends a pause at once,
// for a remote caller and for the sysop at the console alike.
TEST_F(WatchdogTest, HangUpSignalEndsADelayWithOneAtOnce) {
  for (bool remote : {false, true}) {  // local first: the caller starts local
    SCOPED_TRACE(remote ? "remote" : "local");
    if (remote) MakeRemote();
    clock.SignalHangUp();
    EXPECT_EQ(ExitCodeOf([&] { Delay(io, 5600); }), exit_code::kCarrierLost);
    EXPECT_EQ(clock.delayed_ms(), 0);
  }
}

// The caller hanging up during a pause ends the pause, and the run ends as
// it would have after the whole pause: a text meets the lost carrier, and
// a silent caller's pause before the hang-up still ends as inactivity.
TEST_F(WatchdogTest, LineHangUpCutsThePauseAndTheRunEndsAsAfterIt) {
  MakeRemote();
  clock.HangUpLine(500);
  port->carrier = false;
  Delay(io, 5600);
  EXPECT_EQ(clock.delayed_ms(), 500);
  EXPECT_EQ(ExitCodeOf([&] {
              SendLine(io, TextColour{0, 15, 0}, "Please wait");
            }),
            exit_code::kCarrierLost);
  EXPECT_EQ(port->sent, "");
}

// A hang-up the pause saw is lost carrier from then on, even where the
// line itself still looks up (a TCP caller's half-close takes writes), and
// a file change the visit would make is not made.
TEST_F(WatchdogTest, HangUpSeenInThePauseIsLostCarrierForEveryLaterCheck) {
  MakeRemote();
  port->texts_whole = true;
  clock.HangUpLine(500);
  Delay(io, 5600);
  EXPECT_EQ(ExitCodeOf([&] {
              SendLine(io, TextColour{0, 15, 0}, "Please wait");
            }),
            exit_code::kCarrierLost);
  EXPECT_EQ(ExitCodeOf([&] { io.line.BeforeFileChange(); }), exit_code::kCarrierLost);
  EXPECT_EQ(ExitCodeOf([&] { io.line.CheckCarrierAndTime(); }), exit_code::kCarrierLost);
  Delay(io, 0);
  EXPECT_EQ(port->sent, "");
}

// Before a file change the line is asked, not only as it last looked.
TEST_F(WatchdogTest, FileChangeAsksTheLine) {
  MakeRemote();
  EXPECT_EQ(ExitCodeOf([&] { io.line.BeforeFileChange(); }), -1);
  port->carrier = false;
  EXPECT_EQ(ExitCodeOf([&] { io.line.BeforeFileChange(); }), exit_code::kCarrierLost);
}

TEST_F(WatchdogTest, LineHangUpInTheInactivityPauseStillEndsAsInactivity) {
  MakeRemote(false, 60);
  clock.HangUpLine(5 * kMinute + 30000 + 400);  // 14:11:00.4, in the last pause
  EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kInactivity);
  EXPECT_EQ(clock.delayed_ms(), 400);
}

TEST_F(WatchdogTest, LocalCallersPauseWatchesNoLine) {
  clock.HangUpLine(500);
  Delay(io, 5600);
  EXPECT_EQ(clock.delayed_ms(), 5600);
}

TEST_F(WatchdogTest, LocalCallerIsNeverEnded) {
  io.caller.minutes_left = 0;
  keyboard.Type("k", 3 * 60 * kMinute);
  SendText(io, TextColour{0, 15, 0}, "no time\x07");
  EXPECT_EQ(GetKey(io), Key{'k'});
  EXPECT_EQ(io.caller.minutes_left, 0);
  EXPECT_EQ(console->model().TakeBells(), 1);  // only the text's own bell
}

// A remote caller waited on for a key from 14:05:30: the fifth minute
// boundary (14:10) warns with one bell, the sixth (14:11) ends the call.
struct IdleCase {
  const char* what;
  std::int64_t key_after_ms;  // -1: the caller never types
  std::string bells_heard;
  int exit_code;
};

class IdleCases : public KitTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleCases, WarnsThenHangsUp) {
  const IdleCase& c = GetParam();
  MakeRemote(false, 60);
  keyboard.SetMissing(true);
  if (c.key_after_ms >= 0) port->Type("y", c.key_after_ms);
  EXPECT_EQ(ExitCodeOf([&] { EXPECT_EQ(GetKey(io), Key{'y'}); }), c.exit_code);
  EXPECT_EQ(port->sent, c.bells_heard);
  EXPECT_EQ(console->model().TakeBells(), 0);  // the caller's end only
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, IdleCases,
    ::testing::Values(IdleCase{"key_before_the_fifth_boundary", 4 * kMinute + 29000, "", -1},
                      IdleCase{"key_after_the_warning", 4 * kMinute + 31000, "\x07", -1},
                      IdleCase{"silent_caller", -1, "\x07\x07\x07\x07", exit_code::kInactivity}),
    [](const ::testing::TestParamInfo<IdleCase>& param_info) { return param_info.param.what; });

TEST_F(WatchdogTest, SilentCallerIsEndedAtTheSixthBoundaryAfterAPause) {
  MakeRemote(false, 60);
  EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kInactivity);
  EXPECT_EQ(clock.Now().hour, 14);
  EXPECT_EQ(clock.Now().minute, 11);
  EXPECT_EQ(clock.Now().second, 1);
  EXPECT_EQ(clock.delayed_ms(), 1000);
  EXPECT_EQ(io.caller.minutes_left, 54);
}

TEST_F(WatchdogTest, KeyAfterTheWarningRestartsTheCountAtSix) {
  MakeRemote(false, 60);
  port->Type("y", 4 * kMinute + 40000);  // 14:10:10, after the bell
  EXPECT_EQ(GetKey(io), Key{'y'});
  EXPECT_FALSE(io.link.waiting_for_key);
  const std::int64_t second_wait = clock.now_ms();
  EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kInactivity);
  // Six more boundaries: 14:11 to 14:16, bell at 14:15.
  EXPECT_EQ(port->sent, "\x07\x07\x07\x07\x07");
  EXPECT_EQ(clock.now_ms() - second_wait, 5 * kMinute + 50000 + 1000);
}

TEST_F(WatchdogTest, IdleMinutesCountOnlyWhileWaiting) {
  MakeRemote(false, 60);
  // Seven minutes of output without waiting: no bell, no end.
  for (int i = 0; i < 7; ++i) {
    clock.Advance(kMinute);
    SendText(io, TextColour{0, 15, 0}, ".");
  }
  EXPECT_EQ(port->sent, ".......");
  EXPECT_EQ(io.caller.minutes_left, 53);
}

TEST_F(WatchdogTest, SilentCallerCostsAFewWaitsPerMinute) {
  MakeRemote(false, 60);
  EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kInactivity);
  // One blocking wait per minute boundary (and a spare), not a polling loop.
  EXPECT_LE(waiter.waits, 12);
  EXPECT_GE(waiter.waits, 6);
}

TEST_F(WatchdogTest, MinutesRunOutWhileWaiting) {
  MakeRemote(false, 3);
  EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kNoMinutesLeft);
  EXPECT_EQ(clock.Now().minute, 8);  // 14:06 -> 2, 14:07 -> 1, 14:08 -> 0
  EXPECT_EQ(port->sent, "");
}

// A key already waiting on either side is returned only after a carrier
// check: a caller who typed and hung up is not answered.
TEST_F(WatchdogTest, WaitingKeyIsNotReturnedWithoutCarrier) {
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
TEST_F(WatchdogTest, WaitingKeyCountsANewMinute) {
  for (bool on_line : {true, false}) {
    SCOPED_TRACE(on_line);
    MakeRemote(false, 10);
    clock.Advance(60000);
    if (on_line) {
      port->Type("y");
    } else {
      keyboard.Type("y");
    }
    EXPECT_EQ(GetKey(io), Key{'y'});
    EXPECT_EQ(io.caller.minutes_left, 9);
    EXPECT_EQ(io.link.idle_minutes_left, 0);  // no wait began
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
TEST_F(WatchdogTest, BoundaryPassingDuringTheKeyboardLookIsCountedAtOnce) {
  clock.Set(1993, 12, 21, 14, 5, 59);
  // GetKey looks at the keyboard once before its wait (to 14:05:59.950);
  // the first look inside the wait crosses 14:06.
  clock.Advance(850);
  SlowKeyboard slow(clock, 100);
  DoorIo remote(DoorServices{*console, slow, clock, waiter, io.services.open_port});
  remote.caller.local = false;
  remote.caller.minutes_left = 60;
  remote.line.Attach(remote.services.open_port(0, {}));
  remote.link.last_minute_stamp = CurrentStamp();
  EXPECT_EQ(ExitCodeOf([&] { GetKey(remote); }), exit_code::kInactivity);
  EXPECT_EQ(port->sent, "\x07\x07\x07\x07");
  EXPECT_EQ(remote.caller.minutes_left, 54);  // 14:06 to 14:11, six minutes
  EXPECT_EQ(clock.Now().minute, 11);
}

}  // namespace
}  // namespace natal::testing

/*
 * Scripts key presses on a fake keyboard and a fake serial port, then checks what GetKey and
 * ReadLine return, what goes back down the line and what the local screen shows. Keys are typed
 * first, at once or with a delay in milliseconds, because the calls under test block; the
 * fixture's waiter then moves the shared fake clock until a key is due. A test with a remote
 * caller must open the port before using it, as the port pointer is null until then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/input.h"
#include "doorio/output.h"
#include "tests/doorio/kit_fixture.h"

namespace natal::testing {
namespace {

const std::string kEsc = "\x1b";

using GetKeyTest = KitTest;

TEST_F(GetKeyTest, LocalCallerReadsTheKeyboard) {
  keyboard.Type("q", 5000);
  EXPECT_EQ(GetKey(io), Key{'q'});
}

// Both keys are already waiting when GetKey is called, so the local one is kept and the second
// call returns it. That differs from two keys that arrive together during a wait, where the local
// one is lost.
TEST_F(GetKeyTest, SerialByteComesFirst) {
  MakeRemote();
  port->Type("s");
  keyboard.Type("k");
  EXPECT_EQ(GetKey(io), Key{'s'});
  EXPECT_EQ(GetKey(io), Key{'k'});
}

TEST_F(GetKeyTest, WaitingKeyOfEitherSide) {
  MakeRemote();
  keyboard.Type("k", 2000);
  EXPECT_EQ(GetKey(io), Key{'k'});
  port->Type("s", 2000);
  EXPECT_EQ(GetKey(io), Key{'s'});
  EXPECT_FALSE(io.link.waiting_for_key);
}

// Both keys fall due at the same instant of the wait. The caller's byte wins, and the empty
// keyboard queue shows that the local key was read and discarded, not left for the next call.
TEST_F(GetKeyTest, LocalKeyOfTheSamePassIsDropped) {
  MakeRemote();
  port->Type("s", 10000);
  keyboard.Type("k", 10000);
  EXPECT_EQ(GetKey(io), Key{'s'});
  EXPECT_TRUE(keyboard.input().Empty());
}

// An extended key dropped for the caller's byte is dropped whole: its scan
// code does not come later as a key of its own.
TEST_F(GetKeyTest, ExtendedLocalKeyOfTheSamePassIsDroppedWhole) {
  MakeRemote();
  port->Type("s", 10000);
  // The length is given because a string built from the bare literal would stop at the leading
  // NUL.
  keyboard.Type(std::string("\0H", 2), 10000);
  EXPECT_EQ(GetKey(io), Key{'s'});
  // A scan code left behind in the keyboard queue would be due before this byte, so getting 't'
  // proves that nothing was left.
  port->Type("t", 1000);
  EXPECT_EQ(GetKey(io), Key{'t'});
}

// An arrow comes as one key, not as a 0 and then its scan code.
TEST_F(GetKeyTest, ExtendedLocalKeyComesWhole) {
  MakeRemote();
  keyboard.Type(std::string("\0H", 2), 1000);
  EXPECT_EQ(GetKey(io), (Key{scan::kUp, true}));
  port->Type("t", 1000);
  EXPECT_EQ(GetKey(io), Key{'t'});
}

// Records which keyboard each wait was given.
class RecordingWaiter : public InputWaiter {
 public:
  explicit RecordingWaiter(FakeClock& clock) : inner_(clock) {}
  void WaitForInput(SerialPort* port, Keyboard* keyboard, int timeout_ms) override {
    keyboards.push_back(keyboard);
    timeouts.push_back(timeout_ms);
    // Passing the wait on is what moves the clock; without it the scripted key would never fall
    // due.
    inner_.WaitForInput(port, keyboard, timeout_ms);
  }
  std::vector<Keyboard*> keyboards;
  std::vector<int> timeouts;

 private:
  FakeInputWaiter inner_;
};

TEST_F(GetKeyTest, WaitsEndAtTheNextMinuteAndSkipAMissingKeyboard) {
  RecordingWaiter recorder(clock);
  // A second DoorIo is needed to put the recorder among the services. It borrows the fixture's
  // open_port, so attaching the line below still sets the fixture's port pointer.
  DoorIo remote(DoorServices{*console, keyboard, clock, recorder, io.services.open_port});
  remote.caller.local = false;
  remote.caller.minutes_left = 60;
  remote.line.Attach(remote.services.open_port(0, {}));
  // Marks the current minute as already counted, so the watchdog has nothing pending when the wait
  // starts.
  remote.link.last_minute_stamp = CurrentStamp();
  keyboard.SetMissing(true);
  port->Type("z", 150000);  // 14:08:00
  EXPECT_EQ(GetKey(remote), Key{'z'});
  ASSERT_FALSE(recorder.keyboards.empty());
  for (Keyboard* k : recorder.keyboards) EXPECT_EQ(k, nullptr);
  EXPECT_EQ(recorder.timeouts.front(), 30000);  // 14:05:30 to 14:06
  for (int timeout : recorder.timeouts) EXPECT_LE(timeout, 60000);
}

TEST_F(GetKeyTest, KeyboardIsWaitedOnWhenPresent) {
  RecordingWaiter recorder(clock);
  DoorIo remote(DoorServices{*console, keyboard, clock, recorder, io.services.open_port});
  remote.caller.local = false;
  remote.caller.minutes_left = 60;
  remote.line.Attach(remote.services.open_port(0, {}));
  remote.link.last_minute_stamp = CurrentStamp();
  keyboard.Type("k", 1000);
  EXPECT_EQ(GetKey(remote), Key{'k'});
  // The key comes after one second and the next minute boundary is thirty seconds off, so a single
  // wait covers it.
  ASSERT_EQ(recorder.keyboards.size(), 1u);
  EXPECT_EQ(recorder.keyboards[0], &keyboard);
}

TEST_F(GetKeyTest, CarrierLostWhileWaiting) {
  MakeRemote();
  port->carrier = false;
  EXPECT_EQ(ExitCodeOf([&] { GetKey(io); }), exit_code::kCarrierLost);
}

struct LineCase {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  std::string keys;
  // When not empty, its first character is echoed for each one typed: with "*#", typing p and w
  // sends "**".
  std::string mask;
  // Only 1 turns letters to capitals in these cases; 2 leaves them as typed.
  std::int16_t upper;
  // Characters beyond this count are refused with a bell: with 2, "abc" gives "ab" and the echo
  // "ab\x07".
  std::int16_t maximum;
  std::string result;
  std::string echo;  // what the caller receives
};

class ReadLineCases : public KitTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineCases, EditsTheLine) {
  const LineCase& c = GetParam();
  MakeRemote();
  port->Type(c.keys);
  EXPECT_EQ(ReadLine(io, c.mask, c.upper, c.maximum), c.result);
  EXPECT_EQ(port->sent, c.echo);
}

// Several literals are split after a hex escape, because a following letter such as a, c or d
// would be read as another hex digit. In erase_keys, each of the three erase codes removes one
// letter and echoes backspace, space, backspace, so "abc" is gone before the d arrives.
INSTANTIATE_TEST_SUITE_P(
    Input, ReadLineCases,
    ::testing::Values(LineCase{"plain", "John\r", "", 0, 35, "John", "John\r\n"},
                      LineCase{"erase_on_empty_line",
                               "\b\x10\x7f"
                               "ab\r",
                               "", 0, 10, "ab", "ab\r\n"},
                      LineCase{"erase_keys",
                               "abc\b\x10\x7f"
                               "d\r",
                               "", 0, 10, "d", "abc\b \b\b \b\b \bd\r\n"},
                      LineCase{"maximum_2", "abc\r", "", 0, 2, "ab", "ab\x07\r\n"},
                      LineCase{"maximum_0", "xy\r", "", 0, 0, "", "\x07\x07\r\n"},
                      LineCase{"tab_and_escape_ignored",
                               "a\tb\x1b"
                               "c\r",
                               "", 0, 10, "abc", "abc\r\n"},
                      LineCase{"upper", "jo-b\r", "", 1, 10, "JO-B", "JO-B\r\n"},
                      LineCase{"upper_2_keeps_case", "jo\r", "", 2, 10, "jo", "jo\r\n"},
                      LineCase{"high_letters_ignored",
                               "\x82\x94"
                               "a\r",
                               "", 1, 10, "A", "A\r\n"},
                      LineCase{"mask", "pw\bx\r", "*#", 0, 10, "px", "**\b \b*\r\n"},
                      LineCase{"controls_that_are_characters", "\x07\x0b\x0c\x1d\r", "", 0, 10,
                               "\x07\x0b\x0c\x1d", "\x07\x0b\x0c\x1d\r\n"},
                      // What would end the line or the file in a text file:
                      // NUL, LF, Ctrl-Z; the byte after a caller's NUL is a
                      // key of its own.
                      LineCase{"line_breaking_controls_ignored", std::string("a\0K\nb\x1a\r", 8),
                               "", 0, 10, "aKb", "aKb\r\n"},
                      LineCase{"ignored_controls",
                               "\x01\x06\x0e\x0f\x11\x1c"
                               "a\r",
                               "", 0, 10, "a", "a\r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& param_info) { return param_info.param.what; });

TEST_F(KitTest, ReadLineEchoesInTheCurrentColours) {
  MakeRemote(true);
  SendText(io, TextColour{0, 14, 0}, "Name: ");
  // Drops the prompt and its colour sequence, so the check below sees the echo alone.
  port->sent.clear();
  port->Type("ab\r");
  EXPECT_EQ(ReadLine(io, "", 0, 1), "a");
  // No colour sequence: the echo and the bell use the state in force.
  EXPECT_EQ(port->sent, "a\x07\r\n");
  EXPECT_EQ(io.link.current_colour.foreground, 14);
}

// An arrow or Del at the console is one key, dropped whole: neither its 0
// nor its scan code (K, S) reaches the line.
TEST_F(KitTest, ReadLineDropsALocalExtendedKeyWhole) {
  keyboard.Type(std::string("Q:\\\0K\0Sx\r", 9));
  EXPECT_EQ(ReadLine(io, "", 0, 26), "Q:\\x");
  EXPECT_EQ(LocalRow(1), "Q:\\x");
}

TEST_F(KitTest, ReadLineForALocalCaller) {
  keyboard.Type("hi\x07!\r");
  EXPECT_EQ(ReadLine(io, "", 0, 10), "hi\x07!");
  // Typed bell is a character: it sounds at the local console.
  EXPECT_EQ(console->model().TakeBells(), 1);
  EXPECT_EQ(LocalRow(1), "hi!");
}

}  // namespace
}  // namespace natal::testing

// The built Natal-K and the signals a host or a fault sends it: the host's
// SIGTERM and SIGHUP end it at once wherever it waits, and whatever signal
// ends it, the caller's line and the descriptors it shares with the host
// are left as they were found.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// The last lines before each wait, whole: every check of their characters
// is behind the door by then.
constexpr char kPauseMessage[] = "seconds to look birthdays. Thanks ! \xAE \xAE\r\n";
constexpr char kGoodbye[] = "Please wait, returning to QuickBBS ...\r\n";

// A remote caller on file, so the run asks nothing and goes straight to
// the greetings, the 5.6 s pause and the 300 ms goodbye.
class DoorSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteConfig();
    board_.WriteHostFiles();
    board_.WriteBirthdayFileWith("Ann Lee");
    board_.WriteDropFile(DropFile{});
  }
  DoorBoard board_;
};

struct StopCase {
  const char* what;
  int signal_number;
  const char* last_text;  // what the caller has received when the signal comes
  std::chrono::milliseconds into_the_wait;
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }
};

class HostStopCases : public DoorSignalTest, public ::testing::WithParamInterface<StopCase> {};

// Before, the pause and the goodbye slept to their end: a host stopping 40
// doors had to kill the ones that were pausing.
TEST_P(HostStopCases, EndTheTimedWaitAtOnceWithOne) {
  const StopCase& c = GetParam();
  DoorProcess door(board_, DoorOptions{});
  ASSERT_TRUE(door.WaitForCaller(c.last_text, 15s)) << door.CallerReceived();
  std::this_thread::sleep_for(c.into_the_wait);
  const auto sent = steady_clock::now();
  kill(door.pid(), c.signal_number);
  EXPECT_EQ(door.WaitForExit(10s), 1);
  EXPECT_LT(steady_clock::now() - sent, 500ms);
  // Ended where it was: no login line after the goodbye.
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
}

INSTANTIATE_TEST_SUITE_P(
    DoorSignal, HostStopCases,
    ::testing::Values(StopCase{"term_in_the_pause", SIGTERM, kPauseMessage, 1000ms},
                      StopCase{"hup_in_the_pause", SIGHUP, kPauseMessage, 1000ms},
                      StopCase{"term_in_the_goodbye", SIGTERM, kGoodbye, 0ms}),
    [](const ::testing::TestParamInfo<StopCase>& param_info) { return param_info.param.what; });

}  // namespace
}  // namespace natal::testing

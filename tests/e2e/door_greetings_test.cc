// The door's purpose end to end: the built Natal-K on a sample board greets
// today's birthdays, enrols a caller it does not know and logs the visit.
// Each run really holds the screen for 5.6 s, so the cases are few.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kFakeTimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct Today {
  int year, month, day;
};

Today LocalToday() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// "22-Dec-26 10:45", as a log line's stamp for the present minute.
std::string StampNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%d-%b-%y %H:%M", &local);
  return text;
}

// The greeting header's two lines as a graphics caller receives them, for
// the present minute.
std::string GraphicsHeaderNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char weekday[16], when[32];
  strftime(weekday, sizeof weekday, "%A", &local);
  strftime(when, sizeof when, "%d-%b-%y, %H:%M", &local);
  return std::string("Birthday Greetings from the ") + weekday + " \x1b[0;1;32;40m\xF3 " +
         "\x1b[0;1;37;40m" + when + "\x1b[0;1;32;40m \xF2\r\n" + "\x1b[0;1;37;40m \r\n";
}

// The age of a user born in 19`year`, as the door counts it this year.
int AgeThisYear(int year) { return LocalToday().year - 1900 - year; }

DoorOptions LocalConsoleOnly() {
  DoorOptions options;
  options.com = 0;
  return options;
}

// The age text the door shows for `age` (0 to 99).
std::string AgeWords(int age) {
  if (age <= 1) return ", " + std::to_string(age) + " year old !";
  const bool capital = age == 71 || age >= 91;
  return ", " + std::to_string(age) + (capital ? " years Old !" : " years old !");
}

class DoorGreetingsTest : public ::testing::Test {
 protected:
  DoorGreetingsTest() {
    board_.WriteConfig();
    board_.WriteHostFiles();
    const Today today = LocalToday();
    birthday_record_ = RecordBytes("Bob Old", today.day, today.month, 65);
  }

  // The log's last line must be the login, stamped in a minute of the run.
  void ExpectLoginLogged(const std::string& before, const std::string& after,
                         const std::string& name) {
    const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
    const std::string text = "  > " + name + " login Wickwell v4.35\r\n";
    const std::string tail =
        log.size() >= 15 + text.size() ? log.substr(log.size() - 15 - text.size()) : log;
    EXPECT_TRUE(tail == before + text || tail == after + text) << log;
  }

  DoorBoard board_;
  std::string birthday_record_;
};

TEST_F(DoorGreetingsTest, RemoteGraphicsCallerEnrolsAndSeesTodaysBirthday) {
  board_.WriteDropFile(
      DropFile{.port = "COM1", .first_name = "ANN", .last_name = "LEE", .graphics = "1"});
  board_.WriteDoorFile("Natal-K.Dat", birthday_record_);
  const std::string before = StampNow();
  DoorProcess door(board_, DoorOptions{});
  ASSERT_TRUE(door.WaitForCaller("] : ", 10s));
  door.CallerTypes("y");
  ASSERT_TRUE(door.WaitForCaller("] : [", 10s));
  door.CallerTypes("211265");
  ASSERT_TRUE(door.WaitForCaller("correctly ? ", 10s));
  ASSERT_TRUE(door.WaitForCaller("] : ", 10s));
  door.CallerTypes("y");
  EXPECT_EQ(door.WaitForExit(20s), 0);
  const std::string after = StampNow();
  const std::string got = door.CallerReceived();
  // The header before the lookup and again after the answer.
  EXPECT_EQ(CountOf(got, "Birthday Greetings from the "), 2);
  EXPECT_NE(got.find("\x1b[0;1;36;40m21/12/65"), std::string::npos) << got;
  EXPECT_NE(got.find("Happy Birthday to Bob Old" + AgeWords(AgeThisYear(65)) +
                     "\x1b[0;1;33;40m \xAF\r\n"),
            std::string::npos)
      << got;
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat"),
            birthday_record_ + RecordBytes("Ann Lee", 21, 12, 65));
  const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
  EXPECT_EQ(CountOf(log, "Ann Lee new user to Wickwell v4.35\r\n"), 1) << log;
  ExpectLoginLogged(before, after, "Ann Lee");
}

TEST_F(DoorGreetingsTest, LocalKnownCallerIsGreetedWithoutAQuestion) {
  board_.WriteDropFile(DropFile{.port = "COM0", .first_name = "ANN", .last_name = "LEE"});
  board_.WriteDoorFile("Natal-K.Dat", RecordBytes("Ann Lee", 1, 1, 70) + birthday_record_);
  const std::string before = StampNow();
  DoorProcess door(board_, LocalConsoleOnly());
  EXPECT_EQ(door.WaitForExit(20s), 0);
  const std::string after = StampNow();
  const std::string local = door.LocalOutput();
  EXPECT_EQ(CountOf(local, "Birthday Greetings from the "), 1) << local;
  EXPECT_EQ(local.find("Your Birth date"), std::string::npos);
  // CP437 guillemets reach the sysop's terminal as UTF-8.
  EXPECT_NE(local.find("\u00AB Happy Birthday to Bob Old, "), std::string::npos) << local;
  EXPECT_NE(local.find("Please wait, returning to QuickBBS ..."), std::string::npos);
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat").size(), 2u * 39u);
  ExpectLoginLogged(before, after, "Ann Lee");
}

TEST_F(DoorGreetingsTest, RemoteGraphicsKnownCallerSeesTheHeaderOnceAndNoQuestion) {
  board_.WriteDropFile(
      DropFile{.port = "COM1", .first_name = "ANN", .last_name = "LEE", .graphics = "1"});
  const std::string data = RecordBytes("Ann Lee", 1, 1, 70) + birthday_record_;
  board_.WriteDoorFile("Natal-K.Dat", data);
  const std::string before = GraphicsHeaderNow();
  DoorProcess door(board_, DoorOptions{});
  EXPECT_EQ(door.WaitForExit(20s), 0);
  const std::string after = GraphicsHeaderNow();
  const std::string got = door.CallerReceived();
  EXPECT_EQ(CountOf(got, "Birthday Greetings from the "), 1) << got;
  EXPECT_EQ(got.find("Your Birth date"), std::string::npos) << got;
  const std::size_t at = got.find("Birthday Greetings from the ");
  ASSERT_NE(at, std::string::npos) << got;
  const std::string header = got.substr(at, before.size());
  EXPECT_TRUE(header == before || got.substr(at, after.size()) == after) << header;
  EXPECT_NE(got.find("Happy Birthday to Bob Old"), std::string::npos) << got;
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat"), data);
}

TEST_F(DoorGreetingsTest, LocalUnknownCallerEnrolsFromTheConsoleKeyboard) {
  board_.WriteDropFile(DropFile{.port = "COM0", .first_name = "ANN", .last_name = "LEE"});
  board_.WriteDoorFile("Natal-K.Dat", birthday_record_);
  const std::string before = StampNow();
  DoorProcess door(board_, LocalConsoleOnly());
  ASSERT_TRUE(door.WaitForLocal("] : ", 10s)) << door.LocalOutput();
  door.LocalTypes("Y");
  ASSERT_TRUE(door.WaitForLocal("] : [", 10s)) << door.LocalOutput();
  door.LocalTypes("211265");
  ASSERT_TRUE(door.WaitForLocal("correctly ? ", 10s)) << door.LocalOutput();
  door.LocalTypes("Y");
  EXPECT_EQ(door.WaitForExit(20s), 0);
  const std::string after = StampNow();
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat"),
            birthday_record_ + RecordBytes("Ann Lee", 21, 12, 65));
  // Exactly two lines: the new user, then the login.
  const std::string log = board_.ReadQbbsFile("SYSTEM.LOG");
  const std::string enrolled = "  > Ann Lee new user to Wickwell v4.35\r\n";
  const std::string login = "  > Ann Lee login Wickwell v4.35\r\n";
  ASSERT_EQ(log.size(), 15 + enrolled.size() + 15 + login.size()) << log;
  const std::string first = log.substr(0, 15 + enrolled.size());
  EXPECT_TRUE(first == before + enrolled || first == after + enrolled) << log;
  ExpectLoginLogged(before, after, "Ann Lee");
}

// The door's clock set by libfaketime; the monotonic clock stays true so
// the pauses last as long.
std::vector<std::string> DateEnvironment(const std::string& when) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" + std::string(kFakeTimeLibrary), "FAKETIME=@" + when,
          "FAKETIME_DONT_FAKE_MONOTONIC=1",
          // A sanitizer build wants its runtime first; libfaketime comes before.
          "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
}

struct LeaplingDay {
  const char* name;
  const char* when;      // the door's clock
  const char* stamp;     // as the greeting header shows it
  const char* greeting;  // empty: nobody is greeted
};

class LeaplingGreetingTest : public DoorGreetingsTest,
                             public ::testing::WithParamInterface<LeaplingDay> {};

// A user born on 29 February is greeted only on a 29 February: a common
// year's 28th is nobody's birthday here.
TEST_P(LeaplingGreetingTest, IsGreetedOnlyOnTheTwentyNinth) {
  if (access(kFakeTimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << kFakeTimeLibrary << " is missing (tools/install-deps.sh installs libfaketime)";
  }
  const LeaplingDay& day = GetParam();
  board_.WriteDropFile(DropFile{.port = "COM0", .first_name = "ANN", .last_name = "LEE"});
  board_.WriteDoorFile("Natal-K.Dat",
                       RecordBytes("Ann Lee", 1, 1, 70) + RecordBytes("Leap Ling", 29, 2, 80));
  DoorOptions options = LocalConsoleOnly();
  options.env = DateEnvironment(day.when);
  DoorProcess door(board_, options);
  EXPECT_EQ(door.WaitForExit(20s), 0);
  const std::string local = door.LocalOutput();
  ASSERT_NE(local.find(day.stamp), std::string::npos) << "the clock was not set: " << local;
  if (*day.greeting == '\0') {
    EXPECT_EQ(local.find("Happy Birthday"), std::string::npos) << local;
    EXPECT_NE(local.find("No Birthdays Today"), std::string::npos) << local;
  } else {
    EXPECT_NE(local.find(day.greeting), std::string::npos) << local;
    EXPECT_EQ(local.find("No Birthdays Today"), std::string::npos) << local;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Days, LeaplingGreetingTest,
    ::testing::Values(LeaplingDay{"CommonYear28th", "2027-02-28 12:00:00", "28-Feb-27", ""},
                      LeaplingDay{"LeapYear29th", "2028-02-29 12:00:00", "29-Feb-28",
                                  "Happy Birthday to Leap Ling, 48 years old !"}),
    [](const ::testing::TestParamInfo<LeaplingDay>& day) { return day.param.name; });

TEST_F(DoorGreetingsTest, AMissingSystemLogEndsTheRunWithCodeTwo) {
  board_.WriteDropFile(DropFile{.port = "COM0", .first_name = "ANN", .last_name = "LEE"});
  board_.WriteBirthdayFileWith("Ann Lee");
  std::remove((board_.qbbs_dir() + "SYSTEM.LOG").c_str());
  DoorProcess door(board_, LocalConsoleOnly());
  EXPECT_EQ(door.WaitForExit(20s), 2);
  EXPECT_NE(door.LocalOutput().find("Please wait, returning to QuickBBS ..."), std::string::npos);
  // The door never creates the host's log.
  EXPECT_EQ(board_.ReadQbbsFile("SYSTEM.LOG"), "");
  FILE* log = std::fopen((board_.qbbs_dir() + "SYSTEM.LOG").c_str(), "rb");
  EXPECT_EQ(log, nullptr);
  if (log != nullptr) std::fclose(log);
}

}  // namespace
}  // namespace natal::testing

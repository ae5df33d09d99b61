// A whole door run in memory, from argument 1 to the exit code: what the
// caller receives after the welcome, the waits and the login line, in the
// order the run takes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "door/run_sequence.h"
#include "tests/door/qbbs_fixture.h"

namespace natal::testing {
namespace {

class RunSequenceTest : public QbbsFixture {
 protected:
  RunSequenceTest() {
    WriteUsers({UserRecord("John Smith", 1)});
    // The caller's port: what it carries is what the caller received.
    io_.services.open_port = [this](int, std::string_view) {
      auto port = std::make_unique<FakeSerialPort>(clock_);
      port_ = port.get();
      return std::unique_ptr<SerialPort>(std::move(port));
    };
  }
  void WriteDropFile(bool graphics) {
    dir_.WriteFile("qbbs/DORINFO1.DEF",
                   "TEST BBS\r\nSYS\r\nOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nANN\r\nLEE\r\n"
                   "Bergen\r\n" +
                       std::string(graphics ? "1" : "0") + "\r\n100\r\n60\r\n");
  }
  // From the greeting header to the end of what the caller received.
  std::string FromTheHeader() const {
    const std::size_t at = Sent().find("Birthday Greetings from the ");
    return at == std::string::npos ? Sent() : Sent().substr(at);
  }
};

TEST_F(RunSequenceTest, AfterTheGreetingsThePauseTheGoodbyeThenTheLoginLine) {
  const std::string white = "\x1b[0;1;37;40m";
  const std::string green = "\x1b[0;1;32;40m";
  const std::string yellow = "\x1b[0;1;33;40m";
  const std::string cyan = "\x1b[0;1;36;40m";
  const std::string red = "\x1b[0;1;31;40m";
  struct Case {
    const char* what;
    bool graphics;
    bool birthday_today;
    std::string after_header;
  };
  const Case cases[] = {
      {"a birthday, plain text", false, true,
       "\xAE Happy Birthday to Bob Old, 28 years old ! \xAF\r\n"
       " \r\n"
       "\xAF \xAF Please don't move FIVE seconds to look birthdays. Thanks ! \xAE \xAE\r\n"
       " \r\n"
       "Please wait, returning to QuickBBS ...\r\n"},
      {"nobody today, plain text", false, false,
       "\xAE No Birthdays Today ! \xAF\r\n"
       " \r\n"
       "\xAF \xAF Please don't move FIVE seconds to look birthdays. Thanks ! \xAE \xAE\r\n"
       " \r\n"
       "Please wait, returning to QuickBBS ...\r\n"},
      {"nobody today, colours", true, false,
       yellow + "\xAE" + white + " No Birthdays Today !" + yellow + " \xAF\r\n" + white + " \r\n" +
           cyan + "\xAF \xAF " + white + "Please don't move" + red + " FIVE" + white +
           " seconds to look birthdays. Thanks !" + cyan + " \xAE \xAE\r\n" + white + " \r\n" +
           green + "Please wait, returning to QuickBBS ...\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDropFile(c.graphics);
    WriteDataFile({MakeRecord("Ann Lee", 1, 1, 70),
                   MakeRecord("Bob Old", c.birthday_today ? 21 : 22, 12, 65)});
    dir_.WriteFile("qbbs/System.Log", "");
    const std::int64_t delayed_before = clock_.delayed_ms();
    EXPECT_EQ(RunNatalK(io_, {}), 0);
    const std::string header_colours = c.graphics ? green : "";
    const std::string header = std::string("Birthday Greetings from the Tuesday ") +
                               header_colours + "\xF3 " + (c.graphics ? white : "") +
                               "21-Dec-93, 14:05" + header_colours + " \xF2\r\n" +
                               (c.graphics ? white : "") + " \r\n";
    EXPECT_EQ(FromTheHeader(), header + c.after_header);
    // The five-second notice holds 5600 ms, the goodbye 300 ms more.
    EXPECT_EQ(clock_.delayed_ms() - delayed_before, 5600 + 300);
    // The login is the run's last line in the log, and its only one here.
    EXPECT_EQ(SystemLog(), "21-Dec-93 14:05  > Ann Lee login Wickwell v4.35\r\n");
    // A fresh start for the next case.
    io_.line.Attach(nullptr);
    port_ = nullptr;
    io_.caller = CallerInfo{};
    run_.birthdays_found = false;
    run_.data.Close();
  }
}

// Natal-K.Cfg replaced while the caller looks at the birthdays: the login
// line after the pause reads line 1 from the file now on disk, not from
// what the run read at its start (the run's own open copy stays the old
// file's).
TEST_F(RunSequenceTest, TheLoginLineReadsLineOneAsItIsAfterThePause) {
  WriteDropFile(false);
  WriteDataFile({MakeRecord("Ann Lee", 1, 1, 70)});
  dir_.WriteFile("qbbs/System.Log", "");
  dir_.WriteFile("moved/System.Log", "");
  const std::string config = dir_.path() + "/Natal-K.Cfg";
  clock_.on_delay = [&] {
    if (Sent().find("Please don't move") == std::string::npos) return;
    dir_.WriteFile("Natal-K.Cfg.new", "moved\\\r\nA1\r\nTest BBS\r\n\r\n");
    ASSERT_EQ(std::rename((config + ".new").c_str(), config.c_str()), 0);
  };
  EXPECT_EQ(RunNatalK(io_, {}), 0);
  clock_.on_delay = nullptr;
  EXPECT_EQ(dir_.ReadFile("qbbs/System.Log"), "");
  EXPECT_EQ(dir_.ReadFile("moved/System.Log"),
            "21-Dec-93 14:05  > Ann Lee login Wickwell v4.35\r\n");
}

}  // namespace
}  // namespace natal::testing

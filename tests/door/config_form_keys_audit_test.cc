// The /C form's command keys against the extended keys of the keyboard: a
// key that comes as 0 and a scan code is never a command, though many scan
// codes are the very letters and digits the form answers to.
#include <gtest/gtest.h>

#include <string>

#include "door/config_editor.h"
#include "tests/door/qbbs_fixture.h"

namespace natal::testing {
namespace {

using namespace std::string_literals;

class ConfigFormKeysAuditTest : public QbbsFixture {
 protected:
  int Run(const std::string& keys) {
    keyboard_.Type(keys);
    return ExitCodeOf([&] { RunConfigEditor(run_); });
  }
  std::string Config() const { return dir_.ReadFile("Natal-K.Cfg"); }
};

TEST_F(ConfigFormKeysAuditTest, ExtendedKeysAreNoCommands) {
  const std::string old_config = "qbbs\\\r\nA1\r\nTest BBS\r\n\r\n";
  const std::string blank_form = "\r\n\r\n\r\n\r\n";
  struct Case {
    const char* what;
    std::string keys;
    std::string config;
  };
  const Case cases[] = {
      {"Del (83) is not Save", "\0S"s + "q", old_config},
      {"PgDn (81) is not Quit", "\0Q"s + "s", blank_form},
      {"a scan code 49 (Alt-N) opens no field", "\0"s + "1s", blank_form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("Natal-K.Cfg", old_config);
    dir_.WriteFile("System.Log", "");  // the blank form's path is here
    EXPECT_EQ(Run(c.keys), 0);
    EXPECT_EQ(Config(), c.config);
    EXPECT_EQ(Screen().RowText(5).substr(39, 26), std::string(26, ' '));
  }
}

}  // namespace
}  // namespace natal::testing

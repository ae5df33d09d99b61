// A door run in memory with a QuickBBS directory beside the door: the
// board's last caller in SYSINFO.BBS, its users in USERS.BBS and the
// want-chat byte in EXITINFO.BBS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/program_exit.h"
#include "tests/door/door_fixture.h"
#include "tests/support/console_reading.h"
#include "tests/support/exit_code_of.h"
#include "tests/support/qbbs_records.h"

namespace natal::testing {

class QbbsFixture : public DoorFixture {
 protected:
  QbbsFixture() {
    dir_.WriteFile("qbbs/SysInfo.BBS", SysInfoRecord("John Smith"));
    dir_.WriteFile("qbbs/ExitInfo.BBS", ExitInfoRecord(0));
  }
  void WriteConfig(std::string_view flag_line) {
    dir_.WriteFile("Natal-K.Cfg", "qbbs\\\r\n" + std::string(flag_line) + "\r\nTest BBS\r\n\r\n");
  }
  void WriteUsers(const std::vector<std::string>& records) {
    dir_.WriteFile("qbbs/USERS.BBS", Join(records));
  }
  std::string Users() const { return dir_.ReadFile("qbbs/USERS.BBS"); }

  ConsoleModel& Screen() { return console_->model(); }
  // Row y of the local screen with trailing blanks dropped.
  std::string Row(int y) {
    std::string row = RowText(Screen(), y);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  std::string AllRows() {
    std::string rows;
    for (int y = 1; y <= ConsoleModel::kRows; ++y) rows += Row(y) + "\n";
    return rows;
  }
  // The attribute of each cell of row y, columns `from` to `to`.
  std::vector<std::uint8_t> Attrs(int y, int from = 1, int to = 80) {
    std::vector<std::uint8_t> out;
    for (int x = from; x <= to; ++x) out.push_back(Screen().At(x, y).attr);
    return out;
  }
};

// A text mode and the mode a screen of the door leaves: 40-column modes
// become colour mode 3; the 80-column ones are kept.
struct ModeCase {
  int before;
  int after;
};
inline constexpr ModeCase kEightyColumnModeCases[] = {{0, 3}, {1, 3}, {2, 2}, {3, 3}, {7, 7}};

// One user on file; the configured QuickBBS path is a file, not a
// directory. SYSINFO.BBS is read at the path as written; the directory test
// of the flag steps refuses it.
class UnusableQbbsDirectoryTest : public QbbsFixture {
 protected:
  UnusableQbbsDirectoryTest() {
    WriteUsers({UserRecord("John Smith", 0xFF)});
    dir_.WriteFile("NotDir.BBSSysInfo.BBS", SysInfoRecord("John Smith"));
    dir_.WriteFile("NotDir.BBS", "");
    dir_.WriteFile("Natal-K.Cfg", "NotDir.BBS\r\nA1\r\nTest BBS\r\n\r\n");
  }
};

}  // namespace natal::testing

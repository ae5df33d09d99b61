// A Natal-E session in process: a data file in a fresh directory, scripted
// keys, and the console model read back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/birthday_record.h"
#include "editor/editor_run.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "tests/support/birthday_bytes.h"
#include "tests/support/console_reading.h"
#include "tests/support/fakes.h"

namespace natal::testing {

inline const std::string kAnn = RecordBytes("Ann Archer", 7, 3, 65);
inline const std::string kBob = RecordBytes("Bob Two", 1, 12, 5);
inline const std::string kCyd = RecordBytes("Cyd Charisse Long", 24, 12, 40);

class EditorSession : public ::testing::Test {
 protected:
  static constexpr const char* kDataFile = "Natal-K.Dat";

  void WriteData(const std::string& bytes) { dir_.WriteFile(kDataFile, bytes); }
  std::string Data() const { return dir_.ReadFile(kDataFile); }

  // Runs the editor afresh (new screen, new keyboard) on the keys. When
  // they run out before Q, the fake keyboard ends the run (255) and the
  // screen is left as it was at that key wait.
  int Run(std::string_view keys) {
    keyboard_ = std::make_unique<FakeKeyboard>(clock_);
    keyboard_->Type(keys);
    return RunOn(*keyboard_);
  }

  // The editor's run as its entry makes it, on a new screen.
  int RunOn(Keyboard& keyboard) {
    console_ = Console::Open(ConsoleKind::kNone, /*full_screen=*/true);
    try {
      BirthdayFile file;
      if (!OpenEditorDataFile(file)) return ReportDataFileNotFound(*console_);
      return RunEditor(*console_, keyboard, file);
    } catch (const ProgramExit& end) {
      return end.code;
    }
  }

  const ConsoleModel& Screen() const { return console_->model(); }
  std::string Row(int y) const { return RowText(Screen(), y); }
  // Columns x .. x + length - 1 of row y.
  std::string Text(int x, int y, std::size_t length) const {
    return Row(y).substr(static_cast<std::size_t>(x - 1), length);
  }
  std::uint8_t Attr(int x, int y) const { return Screen().At(x, y).attr; }
  std::vector<Cell> Cells() const {
    std::vector<Cell> cells;
    for (int y = 1; y <= ConsoleModel::kRows; ++y) {
      for (int x = 1; x <= ConsoleModel::kColumns; ++x) cells.push_back(Screen().At(x, y));
    }
    return cells;
  }
  // The record row as "name|date|number".
  std::string RecordRow() const {
    auto trim = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    return trim(Text(1, 12, 36)) + "|" + Text(37, 12, 8) + "|" + trim(Text(60, 12, 6));
  }

  ScopedTempDir dir_;
  FakeClock clock_;
  std::unique_ptr<FakeKeyboard> keyboard_;
  std::unique_ptr<Console> console_;
};

}  // namespace natal::testing

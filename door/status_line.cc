#include "door/status_line.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "door/config.h"
#include "door/door_run.h"
#include "door/host_files.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "platform/typed_file.h"

namespace natal {
namespace {

constexpr std::uint8_t kBarAttr = attr::kWhiteOnBlue;
constexpr std::uint8_t kShadeBlock = 0xB2;
constexpr int kNameColumn = 1;
constexpr int kLocationColumn = 37;
constexpr int kSpeedColumn = 63;
constexpr int kSecurityColumn = 71;
constexpr int kGraphicsColumn = 1;
constexpr int kWantChatColumn = 37;
constexpr int kTopRow = 24;
constexpr int kBottomRow = 25;

// The speed texts QuickBBS writes; any other text shows no label.
std::string_view SpeedLabel(std::string_view baud_text) {
  struct Entry {
    std::string_view speed;
    std::string_view label;
  };
  static constexpr std::array<Entry, 7> kLabels{{
      {"0 BAUD,N,8,1", " Local"},
      {"300 BAUD,N,8,1", "B=300"},
      {"1200 BAUD,N,8,1", "B=1200"},
      {"2400 BAUD,N,8,1", "B=2400"},
      {"4800 BAUD,N,8,1", "B=4800"},
      {"9600 BAUD,N,8,1", "B=9600"},
      {"19200 BAUD,N,8,1", "B=19200"},
  }};
  for (const Entry& entry : kLabels) {
    if (entry.speed == baud_text) return entry.label;
  }
  return {};
}

std::string_view WantChatText(std::uint8_t want_chat) {
  if (want_chat == 1) return "(Want-Chat)";
  if (want_chat == 0) return " ";
  return {};
}

std::uint8_t ReadWantChat(const std::string& quick_bbs_path) {
  TypedFile exit_info(exit_info::kRecordSize);
  exit_info.Open(quick_bbs_path + std::string(exit_info::kFileName), OpenMode::kReadOnly);
  std::array<std::uint8_t, exit_info::kRecordSize> record{};
  exit_info.Read(record);
  exit_info.Close();
  return record[exit_info::kWantChatOffset];
}

// One field at its column, then the rest of the row in the bar's colour. A
// field that runs past the next one's column is overwritten by it; a long
// one is cut before the row's last cell, so it never wraps into row 25 or
// scrolls the screen.
void DrawField(ConsoleModel& screen, int column, int row, std::string_view text) {
  screen.GotoXY(column, row);
  const auto room = static_cast<std::size_t>(ConsoleModel::kColumns - column);
  screen.Write(text.substr(0, std::min(text.size(), room)));
  screen.ClrEol();
}

}  // namespace

void DrawStatusLine(DoorRun& run) {
  Console& console = run.io.services.console;
  CallerInfo& caller = run.io.caller;
  // The bar goes into the screen itself; with a stream console nothing of
  // it reaches standard output.
  ConsoleModel& screen = console.model();
  console.EnsureEightyColumns();
  screen.SetTextAttr(kBarAttr);
  screen.SetWindow(1, 2, 80, 24);
  console.FillWindow(kShadeBlock, attr::kBlack);
  screen.SetWindow(1, 1, 80, 25);
  screen.GotoXY(1, 1);
  screen.SetTextAttr(kBarAttr);

  caller.caller_name = CapitaliseName(caller.caller_name).substr(0, kCallerNameLimit);
  DrawField(screen, kNameColumn, kTopRow, caller.caller_name);
  caller.location = CapitaliseName(caller.location);
  DrawField(screen, kLocationColumn, kTopRow, caller.location);
  DrawField(screen, kSpeedColumn, kTopRow, SpeedLabel(caller.baud_text));
  DrawField(screen, kSecurityColumn, kTopRow, "S=" + std::to_string(caller.security_level));

  DrawField(screen, kGraphicsColumn, kBottomRow, caller.graphics ? "(Graphics)" : "(Ascii)");
  TextReader config;
  config.Open(kConfigFileName);
  const std::string quick_bbs_path = config.ReadLine(config_limit::kPath);
  // Without EXITINFO.BBS (a Linux host's run) the field stays blank.
  std::string_view want_chat_text;
  if (!SkipQuickBbsFile(run, quick_bbs_path, exit_info::kFileName)) {
    want_chat_text = WantChatText(ReadWantChat(quick_bbs_path));
  }
  config.Close();
  DrawField(screen, kWantChatColumn, kBottomRow, want_chat_text);
}

}  // namespace natal

// The door run: the mode from argument 1, then the steps of a run in their
// fixed order, each owned by another module.
#include <optional>
#include <string>
#include <vector>

#include "door/activity_log.h"
#include "door/birthdays.h"
#include "door/config.h"
#include "door/config_editor.h"
#include "door/door_run.h"
#include "door/enrolment.h"
#include "door/flag_reset.h"
#include "door/status_line.h"
#include "door/welcome.h"
#include "doorio/drop_file.h"
#include "doorio/drop_file_parser.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "doorio/text_helpers.h"
#include "doorio/watchdog.h"
#include "platform/console.h"
#include "platform/palette.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

// The goodbye stays a moment before QuickBBS takes the line back.
constexpr int kGoodbyeDelayMs = 300;

bool IsConfigEditorArgument(const std::string& arg) { return arg == "/C" || arg == "/c"; }
bool IsFlagResetArgument(const std::string& arg) {
  return arg == "ON" || arg == "on" || arg == "On";
}
bool IsDropFileArgument(const std::string& arg) { return arg == "-D" || arg == "--dropfile"; }

// The drop file the host names on the command line (-D PATH), if any.
std::optional<std::string> NamedDropFile(DoorIo& io, const std::vector<std::string>& args) {
  if (args.empty() || !IsDropFileArgument(args[0])) return std::nullopt;
  if (args.size() < 2 || args[1].empty()) {
    io.services.console.ReportError(args[0] + " needs the path of the drop file");
    throw ProgramExit{exit_code::kUsageError};
  }
  return args[1];
}

// DORINFO1.DEF in the QuickBBS directory, or the file named with -D. A run
// given a DOOR32.SYS uses the QuickBBS files only where they exist, so the
// directory is not required to be there.
void ReadCallersDropFile(DoorRun& run, const std::string& quick_bbs,
                         const std::optional<std::string>& named) {
  Console& console = run.io.services.console;
  if (!named) {
    ReadDropFile(run.io, CheckDirectory(console, quick_bbs));
    return;
  }
  // The kind shows only in the file, so the directory is checked after it.
  const DropFileKind kind = ReadNamedDropFile(run.io, *named);
  if (kind == DropFileKind::kDorinfo) CheckDirectory(console, quick_bbs);
  run.quick_bbs_files_optional = kind == DropFileKind::kDoor32;
}

}  // namespace

int RunNatalK(DoorIo& io, const std::vector<std::string>& args) {
  Console& console = io.services.console;
  DoorRun run(io);
  console.ClrScr();
  const std::optional<std::string> named_drop_file = NamedDropFile(io, args);
  if (!args.empty() && IsConfigEditorArgument(args[0])) {
    RunConfigEditor(run);  // ends the program itself
  }
  if (!FileExists(kConfigFileName)) {
    console.Write(kBellText);
    io.services.console.ReportError(
        "`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config");
    throw ProgramExit{exit_code::kNormal};
  }
  if (!args.empty() && IsFlagResetArgument(args[0])) {
    RunFlagReset(run);  // ends the program itself
  }
  console.ClrScr();
  run.config.Open(kConfigFileName);
  const std::string quick_bbs = run.config.ReadLine(config_limit::kRunSequencePath);
  ReadCallersDropFile(run, quick_bbs, named_drop_file);
  DrawStatusLine(run);
  console.SwitchToStandardOutput();
  TimeCheckAndWelcome(run);
  FindOrEnrolCaller(run);
  GreetTodaysBirthdays(run);
  if (!run.birthdays_found) ShowNoBirthdays(io);
  ShowPauseMessage(io);
  SendLine(io, OnBlack(colour::kWhite), " ");
  SendLine(io, OnBlack(colour::kLightGreen), "Please wait, returning to QuickBBS ...");
  Delay(io, kGoodbyeDelayMs);
  run.config.Close();
  LogEvent(run, LogEventType::kLogin);
  run.data.Close();
  return exit_code::kNormal;
}

}  // namespace natal

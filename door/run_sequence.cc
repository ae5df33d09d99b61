// The door run: the mode from argument 1, then the steps of a run in their
// fixed order, each owned by another module.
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
#include "doorio/exit_codes.h"
#include "doorio/text_helpers.h"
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

}  // namespace

int RunNatalK(DoorIo& io, const std::vector<std::string>& args) {
  Console& console = io.services.console;
  DoorRun run(io);
  console.ClrScr();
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
  const std::string directory = CheckDirectory(console, quick_bbs);
  ReadDropFile(io, directory);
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

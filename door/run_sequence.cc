// The door run: the host's options, the mode from the first argument that
// remains, then the steps of a run in their fixed order, each owned by
// another module.
#include "door/run_sequence.h"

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
#include "door/host_files.h"
#include "door/start_options.h"
#include "door/status_line.h"
#include "door/welcome.h"
#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "doorio/text_helpers.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/palette.h"
#include "platform/program_exit.h"
#include "platform/start_directory.h"

namespace natal {
namespace {

// The goodbye stays a moment before QuickBBS takes the line back.
constexpr int kGoodbyeDelayMs = 300;

bool IsConfigEditorArgument(const std::string& arg) { return arg == "/C" || arg == "/c"; }
bool IsFlagResetArgument(const std::string& arg) {
  return arg == "ON" || arg == "on" || arg == "On";
}

// --dir: the door directory becomes the current directory before any file
// is looked at, so every name after this is taken from it. A relative -D
// path is the host's, from the directory it started the door in.
void UseDoorDirectory(Console& console, StartOptions& options) {
  if (options.door_directory.empty()) return;
  if (options.drop_file) {
    const std::optional<std::string> from_start = FromCurrentDirectory(*options.drop_file);
    if (!from_start) {
      console.ReportError("Error reading current directory!  Aborting...");
      throw ProgramExit{exit_code::kDirectoryUnusable};
    }
    options.drop_file = *from_start;
  }
  if (const std::string line = EnterDoorDirectory(options.door_directory); !line.empty()) {
    console.ReportError(line);
    throw ProgramExit{exit_code::kDirectoryUnusable};
  }
}

// DORINFO1.DEF in the QuickBBS directory, or the file a Linux host names
// with -D: that run uses the QuickBBS files only where they exist, so the
// directory is not required to be there.
void ReadCallersDropFile(DoorRun& run, const std::string& quick_bbs, const StartOptions& options) {
  const std::optional<std::string>& named = options.drop_file;
  if (!named) {
    ReadDropFile(run.io, CheckDirectory(run.io, quick_bbs), NoQuickBbsDirectory(quick_bbs));
    return;
  }
  run.quick_bbs_files_optional = true;
  ReadNamedDropFile(run.io, *named, options.charset_given);
  // The run goes on without the QuickBBS files, but a line 1 that names a
  // directory the door cannot use is a sysop's slip, not a board without
  // QuickBBS (an empty line 1), so it is told.
  if (!NoQuickBbsDirectory(quick_bbs) && !DosDirectoryEnterable(quick_bbs)) {
    run.io.services.console.TellSysop(
        "the QuickBBS directory (line 1 of Natal-K.Cfg) cannot be used: " +
        DirectoryProblem(quick_bbs) +
        "; the caller is served without it: no flag is cleared and the log lines go to "
        "Natal-K.Log (leave line 1 empty for a board without QuickBBS)");
  }
}

// The door run proper: the caller read, welcomed, enrolled and greeted.
int RunForCaller(DoorRun& run, const StartOptions& options) {
  Console& console = run.io.services.console;
  console.ClrScr();
  // Opened at the test that the file is there; held open to the goodbye.
  // Only line 1 is read here: each later reader reads the lines it needs
  // from disk itself, so a file the sysop replaced since holds.
  if (!run.config.IsOpen()) run.config.Open(kConfigFileName);
  const std::string quick_bbs = run.config.ReadLine(config_limit::kRunSequencePath);
  ReadCallersDropFile(run, quick_bbs, options);
  DrawStatusLine(run);
  console.SwitchToStandardOutput();
  TimeCheckAndWelcome(run);
  FindOrEnrolCaller(run);
  GreetTodaysBirthdays(run);
  if (!run.birthdays_found) ShowNoBirthdays(run.io);
  ShowPauseMessage(run.io);
  SendLine(run.io, OnBlack(colour::kWhite), " ");
  SendLine(run.io, OnBlack(colour::kLightGreen), "Please wait, returning to QuickBBS ...");
  Delay(run.io, kGoodbyeDelayMs);
  run.config.Close();
  LogEvent(run, LogEventType::kLogin);
  run.data.Close();
  return exit_code::kNormal;
}

}  // namespace

NatalKMode ModeOf(const std::vector<std::string>& args) {
  if (args.empty()) return NatalKMode::kDoorRun;
  if (IsConfigEditorArgument(args[0])) return NatalKMode::kConfigEditor;
  if (IsFlagResetArgument(args[0])) return NatalKMode::kFlagReset;
  return NatalKMode::kDoorRun;
}

int RunNatalK(DoorIo& io, StartOptions options) {
  Console& console = io.services.console;
  DoorRun run(io);
  console.ClrScr();
  if (!options.error.empty()) {
    console.ReportError(options.error);
    throw ProgramExit{exit_code::kUsageError};
  }
  UseDoorDirectory(console, options);
  const NatalKMode mode = ModeOf(options.mode_args);
  if (mode == NatalKMode::kConfigEditor) {
    RunConfigEditor(run);  // ends the program itself
  }
  // A door run's open of the file is its test that the file is there; only
  // a failed one asks the directory search.
  const bool opened = mode == NatalKMode::kDoorRun && run.config.TryOpen(kConfigFileName) == 0;
  if (!opened && !FileExists(kConfigFileName)) {
    console.Write(kBellText);
    io.services.console.ReportError(
        "`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config");
    throw ProgramExit{exit_code::kNormal};
  }
  if (mode == NatalKMode::kFlagReset) {
    RunFlagReset(run);  // ends the program itself
  }
  return RunForCaller(run, options);
}

}  // namespace natal

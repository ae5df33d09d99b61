#include "door/welcome.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/product.h"
#include "door/config.h"
#include "door/door_run.h"
#include "door/flag_name.h"
#include "door/host_files.h"
#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "doorio/text_helpers.h"
#include "doorio/user_flags.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/palette.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"

namespace natal {
namespace {

constexpr int kTimeLimitPauseMs = 1000;

[[noreturn]] void EndForNoTime(DoorIo& io) {
  SendLine(io, OnBlack(colour::kWhite), " ");
  SendLine(io, OnBlack(colour::kRed), " ****  TIME LIMIT EXCEEDED -- CALL BACK TOMORROW  ****");
  Delay(io, kTimeLimitPauseMs);
  throw ProgramExit{exit_code::kNoTimeLeft};
}

void ClearLastCallersFlag(DoorRun& run, const std::string& quick_bbs_path,
                          const std::string& flag_line) {
  const std::optional<std::uint8_t> flag = FlagName(flag_line);
  if (!flag) {
    // An empty line is "no flag": nothing to change, nothing to say. Any
    // other text is a mistake the caller must not see.
    if (!flag_line.empty()) {
      run.io.services.console.TellSysop(NoSuchFlag(flag_line) +
                                        ": no flag was cleared; set it with Natal-K /C");
    }
    return;
  }
  // A DOOR32.SYS run without the directory or USERS.BBS has no flag to
  // change, and nothing is wrong.
  if (run.quick_bbs_files_optional && !DosDirectoryEnterable(quick_bbs_path)) return;
  const std::string directory = CheckDirectory(run.io, quick_bbs_path);
  if (SkipQuickBbsFile(run, directory, users_bbs::kFileName)) return;
  if (const std::uint8_t result =
          UpdateUserFlag(directory, run.last_caller_name, *flag, user_flag::kClear);
      result != user_flag::kChanged) {
    run.io.services.console.ReportError(
        "Error occured", UserFlagFailure(result, directory, run.last_caller_name, flag_line));
  }
}

void SendBanner(DoorIo& io) {
  SendText(io, OnBlack(colour::kRed), "");
  SendText(io, OnBlack(colour::kWhite), "Welcome to");
  SendText(io, OnBlack(colour::kLightRed), " \xF9");
  SendText(io, OnBlack(colour::kWhite), product::kName);
  SendText(io, OnBlack(colour::kLightRed), "\xF9");
  SendText(io, OnBlack(colour::kWhite), " v");
  SendText(io, OnBlack(colour::kWhite), std::string(product::kDoorVersion) + ", ");
  // The name keeps this form for every later output and log line.
  io.caller.caller_name = CapitaliseName(io.caller.caller_name).substr(0, kCallerNameLimit);
  SendText(io, OnBlack(colour::kWhite), io.caller.caller_name);
  SendLine(io, OnBlack(colour::kRed), "");
  SendText(io, OnBlack(colour::kRed), "");
  SendLine(io, OnBlack(colour::kWhite), " ");
  SendText(io, OnBlack(colour::kWhite), "Thanks");
  SendLine(io, OnBlack(colour::kWhite), " for using " + std::string(product::kName) + " !");
}

}  // namespace

void TimeCheckAndWelcome(DoorRun& run) {
  DoorIo& io = run.io;
  Console& console = io.services.console;
  console.SetWindow(1, 1, 79, 25);
  console.GotoXY(1, 1);
  if (io.caller.minutes_left < 1) EndForNoTime(io);

  TextReader config;
  config.Open(kConfigFileName);
  const std::string quick_bbs_path = config.ReadLine(config_limit::kPath);
  const std::string flag_line = config.ReadLine(config_limit::kFlagForWelcome);
  // Without SYSINFO.BBS (a Linux host's run) there is no last caller whose
  // flag could be cleared.
  if (!SkipQuickBbsFile(run, quick_bbs_path, sys_info::kFileName)) {
    run.last_caller_name = ReadLastCaller(quick_bbs_path);
    ClearLastCallersFlag(run, quick_bbs_path, flag_line);
  }
  SendBanner(io);
  config.Close();
  SendNewLine(io);
}

}  // namespace natal

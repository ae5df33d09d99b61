#include "door/flag_reset.h"

#include <optional>
#include <string>

#include "door/activity_log.h"
#include "door/config.h"
#include "door/door_run.h"
#include "door/flag_name.h"
#include "door/host_files.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "doorio/text_helpers.h"
#include "doorio/user_flags.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"

namespace natal {

void RunFlagReset(DoorRun& run) {
  DoorIo& io = run.io;
  Console& console = io.services.console;
  TextReader config;
  config.Open(kConfigFileName);
  const std::string quick_bbs_path = config.ReadLine(config_limit::kPath);
  try {
    run.last_caller_name = ReadLastCaller(quick_bbs_path);
  } catch (const RunTimeError& error) {
    if (!NoQuickBbsDirectory(quick_bbs_path)) throw;
    // The report names a bare SysInfo.BBS; the sysop learns why there is none.
    throw RunTimeError(error.number(), error.what(),
                       "the board has no QuickBBS directory: line 1 of Natal-K.Cfg is empty, so "
                       "there is no last caller to set a flag for");
  }
  const std::string flag_line = config.ReadLine(config_limit::kFlag);
  if (const std::optional<std::uint8_t> flag = FlagName(flag_line)) {
    const std::string directory = CheckDirectory(console, quick_bbs_path);
    if (const std::uint8_t result =
            UpdateUserFlag(directory, run.last_caller_name, *flag, user_flag::kSet);
        result != user_flag::kChanged) {
      // Wiped at once by the clearing below, as the sysop's screen always did;
      // standard error keeps why.
      console.ReportError("Error occured",
                          UserFlagFailure(result, directory, run.last_caller_name, flag_line));
    }
  } else {
    // USERS.BBS stays untouched, yet the name is shown and logged as ever:
    // only standard error tells the sysop that nothing was set.
    console.TellSysop("Natal-K ON set no flag: " + NoSuchFlag(flag_line) +
                      "; the name is shown and logged all the same; set a flag with Natal-K /C");
  }
  console.ClrScr();
  WriteLocalLine(io, "Reset Flag User : " + run.last_caller_name);
  WriteLocalLine(io, "");
  config.Close();
  LogEvent(run, LogEventType::kFlagSet);
  throw ProgramExit{exit_code::kNormal};
}

}  // namespace natal

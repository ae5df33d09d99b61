#include "door/activity_log.h"

#include <array>
#include <cstdio>

#include "common/product.h"
#include "door/config.h"
#include "door/door_run.h"
#include "door/host_files.h"
#include "platform/ascii.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace natal {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::string_view kPrefix = "  > ";

// What a control byte of a name or text becomes in the log. ASCII, so it
// reads the same to QuickBBS's CP437 tools and to a sysop's `tail -f` in a
// UTF-8 terminal; one byte, so the text keeps its length. Raw, an ESC or a
// BEL would reach that terminal as a command, and a CR or LF would split
// the line.
constexpr char kControlStandIn = '?';

std::string WithoutControlBytes(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = kControlStandIn;
  }
  return text;
}

std::string EventText(DoorRun& run, LogEventType event, const std::string& stamp) {
  const std::string& name = run.io.caller.caller_name;
  const std::string version =
      std::string(product::kName) + " v" + std::string(product::kDoorVersion);
  switch (event) {
    case LogEventType::kLogin:
      return name + " login " + version;
    case LogEventType::kNewUser:
      return name + " new user to " + version;
    case LogEventType::kDeclined:
      return name + " no Reveal birth date!";
    case LogEventType::kFlagSet:
      return "Reset flag to " + run.last_caller_name;
    case LogEventType::kConfigSaved:
      return "\"NATAL-K.CFG\" fixed at " + stamp;
  }
  return {};
}

}  // namespace

std::string LogStamp(const LocalDateTime& when) {
  const int month = when.month >= 1 && when.month <= 12 ? when.month : 1;
  // The year's last two digits, also before 1990 and after 2030.
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%.3s-%02d %02d:%02d", when.day % 100,
                kMonthNames[static_cast<std::size_t>(month - 1)].data(), when.year % 100,
                when.hour % 100, when.minute % 100);
  return text;
}

void LogEvent(DoorRun& run, LogEventType event) {
  // A caller who has gone gets no line: the run ends as lost carrier.
  run.io.line.BeforeFileChange();
  // One reading: the date and the time of a line never straddle midnight.
  const std::string stamp = LogStamp(run.io.services.clock.Now());
  // Read afresh, so a path just saved by the configuration form holds.
  const std::string path = ReadConfigLines({config_limit::kPath}).at(0);
  if (event == LogEventType::kFlagSet) {
    run.last_caller_name = ReadLastCaller(path);
  } else {
    std::string name = CapitaliseName(run.io.caller.caller_name);
    if (name.size() > kCallerNameLimit) name.resize(kCallerNameLimit);
    run.io.caller.caller_name = name;
  }
  const std::string line =
      stamp + std::string(kPrefix) + WithoutControlBytes(EventText(run, event, stamp));
  const std::string system_log = path + std::string(system_log::kFileName);
  // A Linux host's run without SYSTEM.LOG, and a board with no QuickBBS
  // directory (the /C form saving an empty field 1 too, unless the door
  // directory keeps a SYSTEM.LOG of its own), keeps its lines in the door's
  // own log, so nothing is lost; that one is made when missing.
  const bool door_log = run.quick_bbs_files_optional
                            ? SkipQuickBbsFile(run, path, system_log::kFileName)
                            : NoQuickBbsDirectory(path) && !FileExists(system_log);
  if (door_log) {
    AppendOrCreateTextLine(kDoorLogName, line, run.lock_wait);
    return;
  }
  // One write on an O_APPEND descriptor; a missing log is never created.
  AppendTextLine(system_log, line, run.lock_wait);
}

}  // namespace natal

#include "tools/natal_host/drop_files.h"

#include <ctime>
#include <vector>

#include "common/quickbbs_records.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace natal::host {
namespace {

constexpr DropKindInfo kKinds[] = {
    {.kind = DropKind::kQuickBbs,
     .option = "quickbbs",
     .file = dorinfo::kFileName,
     .line = DoorLine::kFiltered,
     .named = false},
    {.kind = DropKind::kDoor32,
     .option = "door32",
     .file = "DOOR32.SYS",
     .line = DoorLine::kSocket},
    {.kind = DropKind::kDoorSys,
     .option = "doorsys",
     .file = "DOOR.SYS",
     .line = DoorLine::kFiltered},
    {.kind = DropKind::kChain, .option = "chain", .file = "CHAIN.TXT", .line = DoorLine::kFiltered},
    {.kind = DropKind::kBbsdev,
     .option = "bbsdev",
     .file = "BBSDEV.DRP",
     .line = DoorLine::kStdio,
     .charset_in_file = true},
};

// A speed the door's status bar knows; a socket has none.
constexpr const char* kSpeed = "19200";

std::string TextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string CallerName(const NodeCall& call) { return CapitaliseName(FullName(call.caller)); }

// The local time now in strftime's `format`.
std::string Now(const char* format, std::time_t offset = 0) {
  const std::time_t now = std::time(nullptr) + offset;
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// Lines 1 to 31 of a DOOR.SYS, the form every door reads.
std::vector<std::string> DoorSysFirstLines(const NodeCall& call, const std::string& name,
                                           const std::string& today) {
  // GR colours, NG none, 7E none and 7-bit characters.
  const char* graphics = call.caller.ansi                               ? "GR"
                         : call.caller.charset == CallerCharset::kAscii ? "7E"
                                                                        : "NG";
  return {
      "COM1:",
      kSpeed,
      "8",
      std::to_string(call.node),
      kSpeed,
      "Y",
      "N",
      "N",
      "N",  // screen, printer, page bell, caller alarm
      name,
      call.caller.location,
      "",
      "",
      "",  // home and data phone, password
      std::to_string(call.security_level),
      "1",
      today,
      std::to_string(call.minutes * 60),
      std::to_string(call.minutes),
      graphics,
      "24",
      "N",
      "1",
      "1",
      "12/31/99",
      std::to_string(call.user_record),
      "Z",
      "0",
      "0",
      "0",
      "9999",
  };
}

// Lines 32 to 52, which the longer form adds.
std::vector<std::string> DoorSysAddedLines(const Board& board, const NodeCall& call,
                                           const std::string& name, const std::string& today) {
  const std::string node_dir = board.node_dir(call.node) + "/";
  return {
      // The birth date the host does not know: a placeholder, as some
      // hosts write; the door asks the caller itself.
      "01/01/71",
      node_dir,
      node_dir,
      "Sysop",
      // The alias: the host knows callers by their real names.
      name,
      "00:00",
      "Y",
      "N",
      "Y",
      "7",
      "0",
      today,
      Now("%H:%M"),
      Now("%H:%M"),
      "9999",
      "0",
      "0",
      "0",
      "",
      "0",
      "0",
  };
}

// The local time of day in seconds, as WWIV gives the time a caller came.
int SecondsSinceMidnight() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

std::span<const DropKindInfo> DropKinds() { return kKinds; }

const DropKindInfo& InfoOf(DropKind kind) {
  for (const DropKindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

std::string DropText(const Board& board, const NodeCall& call) {
  switch (call.drop) {
    case DropKind::kDoor32:
      return Door32Text(call);
    case DropKind::kDoorSys:
      return DoorSysText(board, call);
    case DropKind::kChain:
      return ChainText(board, call);
    case DropKind::kBbsdev:
      return BbsdevText(board, call);
    case DropKind::kQuickBbs:
      break;
  }
  return DorinfoText(board, call);
}

std::string DorinfoText(const Board& board, const NodeCall& call) {
  return TextLines({
      UpperCase(board.board_name),
      "SYSOP",
      "",
      "COM1",
      std::string(kSpeed) + " BAUD,N,8,1",
      "0",
      UpperCase(call.caller.first_name),
      UpperCase(call.caller.last_name),
      UpperCase(call.caller.location),
      call.caller.ansi ? "1" : "0",
      std::to_string(call.security_level),
      std::to_string(call.minutes),
  });
}

std::string Door32Text(const NodeCall& call) {
  const std::string name = CallerName(call);
  return TextLines({
      "2",  // telnet
      std::to_string(kDoorLineFd),
      kSpeed,
      "natal-host",
      std::to_string(call.user_record),
      name,  // real name
      name,  // alias: the host knows callers by their real names
      std::to_string(call.security_level),
      std::to_string(call.minutes),
      call.caller.ansi ? "1" : "0",
      std::to_string(call.node),
  });
}

std::string DoorSysText(const Board& board, const NodeCall& call) {
  const std::string name = CallerName(call);
  const std::string today = Now("%m/%d/%y");
  std::vector<std::string> lines = DoorSysFirstLines(call, name, today);
  for (std::string& line : DoorSysAddedLines(board, call, name, today)) {
    lines.push_back(std::move(line));
  }
  return TextLines(lines);
}

std::string ChainText(const Board& board, const NodeCall& call) {
  const std::string name = CallerName(call);
  const std::string node_dir = board.node_dir(call.node) + "/";
  return TextLines({
      std::to_string(call.user_record),
      name,
      name,
      "",
      "0",
      "X",
      "0",
      Now("%m/%d/%y"),
      "80",
      "24",
      std::to_string(call.security_level),
      "0",
      "0",
      call.caller.ansi ? "1" : "0",
      "1",                                // remote
      std::to_string(call.minutes * 60),  // seconds, as WWIV gives them
      node_dir,
      node_dir,
      Now("%Y%m%d.log"),
      "",
      kSpeed,
      "1",  // the COM port: the caller behind NATAL_COM1
      board.board_name,
      "Sysop",
      std::to_string(SecondsSinceMidnight()),
      "0",
      "0",
      "0",
      "0",
      "0",
      "8N1",
  });
}

std::string BbsdevText(const Board& board, const NodeCall& call) {
  // The file is UTF-8; the names are CP437 as the door shows them.
  const std::string name = CallerForm(CallerCharset::kUtf8, CallerName(call));
  const char* charset = call.caller.charset == CallerCharset::kUtf8    ? "UTF-8"
                        : call.caller.charset == CallerCharset::kAscii ? "US-ASCII"
                                                                       : "CP437";
  const std::time_t logoff = std::time(nullptr) + call.minutes * 60;
  std::tm utc{};
  gmtime_r(&logoff, &utc);
  char logoff_text[32];
  std::strftime(logoff_text, sizeof logoff_text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return TextLines({
      "1.0",
      "STDIO",
      "",
      name,
      std::to_string(call.user_record),
      "80",
      "24",
      call.caller.ansi ? "yes" : "no",
      "no",  // RIP
      call.caller.ansi ? "ansi" : "dumb",
      logoff_text,
      charset,
      "en-US",
      "natal-host",
      CallerForm(CallerCharset::kUtf8, board.board_name),
      "Sysop",
      std::to_string(call.security_level),
      std::to_string(call.node),
      "Sysop",
  });
}

}  // namespace natal::host

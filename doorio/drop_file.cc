// Each drop file is read once, its first lines each to its end, and parsed
// by its kind's parser; what is left here is finding the file and opening
// the line it names.
#include "doorio/drop_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/quickbbs_records.h"
#include "doorio/bbsdev_parser.h"
#include "doorio/chain_txt_parser.h"
#include "doorio/door_io.h"
#include "doorio/door_sys_parser.h"
#include "doorio/drop_file_fields.h"
#include "doorio/drop_file_parser.h"
#include "doorio/exit_codes.h"
#include "doorio/text_helpers.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/decimal.h"
#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/text_file.h"

namespace natal {
namespace {

// Room for a UTF-8 byte-order mark before line 1, which the parsers skip:
// the line behind it still holds a whole text.
constexpr std::size_t kHeadLineLimit = kTextLimit + 3;

// The drop file's first lines, each read to its end however long it is and
// cut, as the parsers take them: a CR LF after each. A file of any size
// holds no more that the door reads.
std::string HeadOf(TextReader& file) {
  std::string head;
  for (std::size_t n = 0; n < kDropFileLinesRead; ++n) {
    const std::optional<std::string> line = file.NextLine(kHeadLineLimit);
    if (!line) break;
    head += *line + "\r\n";
  }
  return head;
}

// The head of the file the host named, or the DOS error number that kept
// it from being read.
int ReadHead(std::string_view path, std::string& head) {
  TextReader file;
  if (const int error = file.TryOpenHostFile(path); error != 0) return error;
  try {
    head = HeadOf(file);
  } catch (const RunTimeError& failed) {
    return failed.number();
  }
  return 0;
}
constexpr std::int64_t kLargestHandle = 0x7FFFFFFF;

// The drop file's caller becomes the door's, and a remote caller's line is
// opened.
void TakeCaller(DoorIo& io, DropFileCaller drop) {
  io.caller = std::move(drop.caller);
  if (io.caller.local) return;
  const int port = io.caller.port_number;
  io.line.Attach(io.services.open_port ? io.services.open_port(port, drop.connection)
                                       : OpenSerialPort(port, drop.connection));
}

// A drop file named on the command line that cannot be used: the host (and
// the sysop) learn which one, and the run ends as without a drop file.
[[noreturn]] void RefuseDropFile(DoorIo& io, const std::string& line) {
  io.services.console.ReportError(line);
  throw ProgramExit{exit_code::kDropFileMissing};
}

std::string ReadBytesOrRefuse(DoorIo& io, std::string_view path) {
  std::string bytes;
  if (const int error = ReadHead(path, bytes); error != 0) {
    RefuseDropFile(io,
                   "Cannot read the drop file " + std::string(path) + ": " + DosErrorText(error));
  }
  return bytes;
}

// Every kind but DORINFO, whose rules stand as they are.
std::optional<DropFileCaller> ParseOfKind(DropFileKind kind, std::string_view bytes,
                                          std::string& problem) {
  switch (kind) {
    case DropFileKind::kDoor32:
      return ParseDoor32Sys(bytes, problem);
    case DropFileKind::kDoorSys:
      return ParseDoorSys(bytes, problem);
    case DropFileKind::kChainTxt:
      return ParseChainTxt(bytes, problem);
    case DropFileKind::kBbsdev:
      return ParseBbsdevDrp(bytes, problem);
    case DropFileKind::kDorinfo:
      break;
  }
  return ParseDorinfo(bytes);
}

constexpr std::string_view kStandardIo = "stdio";

// The caller's line as it will be served. The sysop's setting for the port
// wins over the file, for a local caller too: the caller is then on that
// line. A handle that is no socket but the door's own standard I/O (a host
// that runs the door on a terminal, whatever comm type it wrote) is
// standard I/O: read as a socket, the caller would also get the local
// copy of every text on the same terminal.
void ServeLine(DropFileCaller& drop) {
  if (SerialPortIsSet(drop.caller.port_number)) {
    drop.caller.local = false;
    drop.connection.clear();
    drop.needs_setting.clear();
    return;
  }
  if (drop.caller.local) return;
  for (const std::string_view prefix : {"fd:", "telnet:"}) {
    if (!drop.connection.starts_with(prefix)) continue;
    const std::optional<std::int64_t> handle =
        ParseDecimal(std::string_view(drop.connection).substr(prefix.size()), 0, kLargestHandle);
    if (handle && IsOwnStandardIo(static_cast<int>(*handle))) {
      drop.connection = kStandardIo;
    }
  }
}

}  // namespace

void ReadDropFile(DoorIo& io, std::string_view directory, bool no_quick_bbs) {
  std::string checked;
  if (!directory.empty()) checked = CheckDirectory(io, directory);
  const std::string name = checked + std::string(dorinfo::kFileName);
  // The open is the test that the file is there; only a failed one asks
  // the directory search whether anything of that name exists at all.
  TextReader file;
  if (file.TryOpen(name) != 0 && !FileExists(name)) {
    // Nothing on the screen, as ever; the sysop learns why. A missing file
    // has no spelling of its own on disk: it is named as the door spells it.
    io.services.console.TellSysop(
        no_quick_bbs ? "DORINFO1.DEF not found: line 1 of Natal-K.Cfg is empty, so the board has "
                       "no QuickBBS directory; a host that writes its own drop file passes it "
                       "with -D"
                     : "DORINFO1.DEF not found: looked for " +
                           ShownHostPath(checked + UpperCase(dorinfo::kFileName)) +
                           " (the QuickBBS directory, line 1 of Natal-K.Cfg); the BBS writes it "
                           "there before it starts the door");
    throw ProgramExit{exit_code::kDropFileMissing};
  }
  if (!file.IsOpen()) file.Open(name);  // there, but no file: its error
  TakeCaller(io, ParseDorinfo(HeadOf(file)));
}

DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path, bool host_named_charset) {
  const std::string bytes = ReadBytesOrRefuse(io, path);
  const std::optional<DropFileKind> kind = DetectDropFileKind(path, bytes);
  if (!kind) {
    RefuseDropFile(io, "The drop file " + std::string(path) + " is neither " +
                           std::string(kDropFileKindNames) +
                           " by its lines: name it DOOR32.SYS, DOOR.SYS, CHAIN.TXT, BBSDEV.DRP "
                           "or DORINFOn.DEF");
  }
  if (*kind == DropFileKind::kDorinfo) {
    TakeCaller(io, ParseDorinfo(bytes));
    return DropFileKind::kDorinfo;
  }
  std::string problem;
  std::optional<DropFileCaller> drop = ParseOfKind(*kind, bytes, problem);
  if (!drop) RefuseDropFile(io, "The drop file " + std::string(path) + " " + problem);
  ServeLine(*drop);
  if (!drop->needs_setting.empty()) {
    RefuseDropFile(io, "The drop file " + std::string(path) + " " + drop->needs_setting);
  }
  if (!drop->notice.empty()) {
    io.services.console.TellSysop("The drop file " + std::string(path) + " " + drop->notice);
  }
  if (drop->charset && !host_named_charset) io.line.set_charset(*drop->charset);
  TakeCaller(io, std::move(*drop));
  return *kind;
}

bool NamedDropFileServesStandardIo(std::string_view path) {
  std::string bytes;
  if (ReadHead(path, bytes) != 0) return false;
  const std::optional<DropFileKind> kind = DetectDropFileKind(path, bytes);
  if (!kind || *kind == DropFileKind::kDorinfo) return false;
  std::string problem;
  std::optional<DropFileCaller> drop = ParseOfKind(*kind, bytes, problem);
  if (!drop) return false;
  ServeLine(*drop);
  return !drop->caller.local && drop->connection == kStandardIo;
}

}  // namespace natal

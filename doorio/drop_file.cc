// Each drop file is read once, its first lines each to its end, and parsed
// by drop_file_parser; what is left here is finding the file and opening
// the line it names.
#include "doorio/drop_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "common/quickbbs_records.h"
#include "doorio/door_io.h"
#include "doorio/drop_file_parser.h"
#include "doorio/exit_codes.h"
#include "doorio/text_helpers.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/text_file.h"

namespace natal {
namespace {

// The lines the parsers look at, at most: DORINFO's twelve (DOOR32.SYS has
// eleven).
constexpr std::size_t kDropFileLines = 12;
// Room for a UTF-8 byte-order mark before line 1, which the DOOR32.SYS
// parser skips: the line behind it still holds a whole text.
constexpr std::size_t kHeadLineLimit = kTextLimit + 3;

// The drop file's first lines, each read to its end however long it is and
// cut, as the parsers take them: a CR LF after each. A file of any size
// holds no more that the door reads.
std::string HeadOf(TextReader& file) {
  std::string head;
  for (std::size_t n = 0; n < kDropFileLines; ++n) {
    const std::optional<std::string> line = file.NextLine(kHeadLineLimit);
    if (!line) break;
    head += *line + "\r\n";
  }
  return head;
}

// The drop file's caller becomes the door's, and a remote caller's line is
// opened.
void TakeCaller(DoorIo& io, DropFileCaller drop) {
  io.caller = std::move(drop.caller);
  if (io.caller.local) return;
  const int port = io.caller.port_number;
  io.port = io.services.open_port ? io.services.open_port(port, drop.connection)
                                  : OpenSerialPort(port, drop.connection);
}

// A drop file named on the command line that cannot be used: the host (and
// the sysop) learn which one, and the run ends as without a drop file.
[[noreturn]] void RefuseDropFile(DoorIo& io, const std::string& line) {
  io.services.console.ReportError(line);
  throw ProgramExit{exit_code::kDropFileMissing};
}

std::string ReadHeadOrRefuse(DoorIo& io, std::string_view path) {
  TextReader file;
  int error = file.TryOpenHostFile(path);
  if (error == 0) {
    try {
      return HeadOf(file);
    } catch (const RunTimeError& failed) {
      error = failed.number();
    }
  }
  RefuseDropFile(io, "Cannot read the drop file " + std::string(path) + ": " + DosErrorText(error));
}

}  // namespace

void ReadDropFile(DoorIo& io, std::string_view directory, bool no_quick_bbs) {
  std::string checked;
  if (!directory.empty()) checked = CheckDirectory(io.services.console, directory);
  const std::string name = checked + std::string(dorinfo::kFileName);
  if (!FileExists(name)) {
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
  TextReader file;
  file.Open(name);
  TakeCaller(io, ParseDorinfo(HeadOf(file)));
}

DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path) {
  const std::string bytes = ReadHeadOrRefuse(io, path);
  const std::optional<DropFileKind> kind = DetectDropFileKind(path, bytes);
  if (!kind) {
    RefuseDropFile(io, "The drop file " + std::string(path) +
                           " is neither DOOR32.SYS nor DORINFO by its lines: name it DOOR32.SYS "
                           "or DORINFOn.DEF");
  }
  if (*kind == DropFileKind::kDorinfo) {
    TakeCaller(io, ParseDorinfo(bytes));
    return DropFileKind::kDorinfo;
  }
  std::string problem;
  std::optional<DropFileCaller> drop = ParseDoor32Sys(bytes, problem);
  if (!drop) RefuseDropFile(io, "The drop file " + std::string(path) + " " + problem);
  // The sysop's setting for COM1 wins over the file, for a local comm type
  // too: the caller is then on that line, as for every other comm type.
  if (SerialPortIsSet(0)) drop->caller.local = false;
  TakeCaller(io, std::move(*drop));
  return DropFileKind::kDoor32;
}

}  // namespace natal

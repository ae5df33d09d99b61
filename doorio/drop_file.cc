// Each drop file is read once, as bytes, and parsed by drop_file_parser;
// what is left here is finding the file and opening the line it names.
#include "doorio/drop_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "doorio/door_io.h"
#include "doorio/drop_file_parser.h"
#include "doorio/exit_codes.h"
#include "doorio/text_helpers.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/text_file.h"

namespace natal {
namespace {

constexpr char kDropFileName[] = "dorinfo1.def";
constexpr char kDropFileShownName[] = "DORINFO1.DEF";
// Far more than any drop file holds; what lies beyond is never a line the
// door reads.
constexpr std::size_t kDropFileLimit = 64 * 1024;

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
  if (const int error = ReadHostFile(path, kDropFileLimit, bytes); error != 0) {
    RefuseDropFile(io,
                   "Cannot read the drop file " + std::string(path) + ": " + DosErrorText(error));
  }
  return bytes;
}

}  // namespace

void ReadDropFile(DoorIo& io, std::string_view directory, bool no_quick_bbs) {
  std::string checked;
  if (!directory.empty()) checked = CheckDirectory(io.services.console, directory);
  const std::string name = checked + kDropFileName;
  if (!FileExists(name)) {
    // Nothing on the screen, as ever; the sysop learns why. A missing file
    // has no spelling of its own on disk: it is named as the door spells it.
    io.services.console.TellSysop(
        no_quick_bbs
            ? "DORINFO1.DEF not found: line 1 of Natal-K.Cfg is empty, so the board has "
              "no QuickBBS directory; a host that writes its own drop file passes it "
              "with -D"
            : "DORINFO1.DEF not found: looked for " + ShownHostPath(checked + kDropFileShownName) +
                  " (the QuickBBS directory, line 1 of Natal-K.Cfg); the BBS writes it "
                  "there before it starts the door");
    throw ProgramExit{exit_code::kDropFileMissing};
  }
  TakeCaller(io, ParseDorinfo(ReadDosFile(name, kDropFileLimit)));
}

DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path) {
  const std::string bytes = ReadBytesOrRefuse(io, path);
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

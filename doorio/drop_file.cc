// The drop file into CallerInfo: DORINFO1.DEF from the QuickBBS directory,
// or the file the host named with -D (DOOR32.SYS or a DORINFO file).
#include <cstddef>
#include <string>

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

constexpr std::size_t kDropFileLines = 12;
constexpr std::size_t kLineLimit = 255;
constexpr char kDropFileName[] = "dorinfo1.def";
// Far more than any drop file holds; what lies beyond is never a line the
// door reads.
constexpr std::size_t kNamedDropFileLimit = 64 * 1024;

std::vector<std::string> ReadTwelveLines(const std::string& name) {
  std::vector<std::string> lines(kDropFileLines);
  TextReader reader;
  reader.Open(name);
  // Lines the file does not have read as empty.
  for (std::string& line : lines) line = reader.ReadLine(kLineLimit);
  reader.Close();
  return lines;
}

void OpenCallersLine(DoorIo& io, std::string_view connection) {
  if (io.caller.local) return;
  const int port = io.caller.port_number;
  io.port = io.services.open_port ? io.services.open_port(port, connection)
                                  : OpenSerialPort(port, connection);
}

// A drop file named on the command line that cannot be used: the host (and
// the sysop) learn which one, and the run ends as without a drop file.
[[noreturn]] void RefuseDropFile(DoorIo& io, const std::string& line) {
  io.services.console.ReportError(line);
  throw ProgramExit{exit_code::kDropFileMissing};
}

std::string ReadBytesOrRefuse(DoorIo& io, std::string_view path) {
  std::string bytes;
  if (const int error = ReadHostFile(path, kNamedDropFileLimit, bytes); error != 0) {
    RefuseDropFile(io,
                   "Cannot read the drop file " + std::string(path) + ": " + DosErrorText(error));
  }
  return bytes;
}

}  // namespace

void ReadDropFile(DoorIo& io, std::string_view directory) {
  std::string name = kDropFileName;
  if (!directory.empty()) name = CheckDirectory(io.services.console, directory) + name;
  if (!FileExists(name)) {
    // Nothing on the screen, as ever; the sysop learns where it was looked for.
    io.services.console.TellSysop("DORINFO1.DEF not found: looked for " + ShownHostPath(name) +
                                  " (the QuickBBS directory, line 1 of Natal-K.Cfg); the BBS "
                                  "writes it there before it starts the door");
    throw ProgramExit{exit_code::kDropFileMissing};
  }
  FillFromDorinfo(io.caller, ReadTwelveLines(name));
  OpenCallersLine(io, {});
}

DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path) {
  const std::string bytes = ReadBytesOrRefuse(io, path);
  if (!IsDoor32SysName(path)) {
    FillFromDorinfo(io.caller, SplitDropFileLines(bytes, kDropFileLines, kLineLimit));
    OpenCallersLine(io, {});
    return DropFileKind::kDorinfo;
  }
  std::string problem;
  const std::optional<Door32Drop> drop = ParseDoor32Sys(bytes, problem);
  if (!drop) RefuseDropFile(io, "The drop file " + std::string(path) + " " + problem);
  CallerInfo& caller = io.caller;
  caller.caller_name = drop->caller.caller_name;
  caller.location = drop->caller.location;
  caller.baud_text = drop->caller.baud_text;
  caller.graphics = drop->caller.graphics;
  caller.security_level = drop->caller.security_level;
  caller.minutes_left = drop->caller.minutes_left;
  caller.local = drop->caller.local;
  caller.port_number = drop->caller.port_number;
  OpenCallersLine(io, drop->connection);
  return DropFileKind::kDoor32;
}

}  // namespace natal

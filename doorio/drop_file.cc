// DORINFO1.DEF into CallerInfo.
#include <array>
#include <cstddef>
#include <string>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/text_helpers.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/text_file.h"

namespace natal {
namespace {

constexpr std::size_t kDropFileLines = 12;
constexpr std::size_t kLineLimit = 255;
constexpr char kDropFileName[] = "dorinfo1.def";

// Lines as numbered in the file (1-based).
enum DropLine : std::size_t {
  kPortLine = 4,
  kBaudLine = 5,
  kFirstNameLine = 7,
  kLastNameLine = 8,
  kLocationLine = 9,
  kGraphicsLine = 10,
  kSecurityLine = 11,
  kMinutesLine = 12,
};

using DropLines = std::array<std::string, kDropFileLines>;

DropLines ReadTwelveLines(const std::string& name) {
  DropLines lines;
  TextReader reader;
  reader.Open(name);
  // Lines the file does not have read as empty.
  for (std::string& line : lines) line = reader.ReadLine(kLineLimit);
  reader.Close();
  return lines;
}

std::string Cut(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Exact, upper-case, whole-line match; anything else leaves the door as it
// was (local).
void SetPort(CallerInfo& caller, const std::string& port) {
  if (port == "COM0") {
    caller.local = true;
    return;
  }
  for (int n = 1; n <= 4; ++n) {
    if (port == "COM" + std::to_string(n)) {
      caller.local = false;
      caller.port_number = static_cast<std::uint8_t>(n - 1);
      return;
    }
  }
}

}  // namespace

void ReadDropFile(DoorIo& io, std::string_view directory) {
  std::string name = kDropFileName;
  if (!directory.empty()) name = CheckDirectory(io.services.console, directory) + name;
  if (!FileExists(name)) throw ProgramExit{exit_code::kDropFileMissing};
  const DropLines lines = ReadTwelveLines(name);
  auto line = [&lines](DropLine n) -> const std::string& { return lines[n - 1]; };

  CallerInfo& caller = io.caller;
  std::string full_name = line(kFirstNameLine);
  if (!line(kLastNameLine).empty()) full_name += " " + line(kLastNameLine);
  caller.caller_name = Cut(full_name, kCallerNameLimit);
  caller.location = line(kLocationLine);
  caller.baud_text = Cut(line(kBaudLine), kBaudTextLimit);
  SetPort(caller, line(kPortLine));
  caller.graphics = line(kGraphicsLine) == "1";
  caller.security_level = ParseWholeNumber16(line(kSecurityLine));
  caller.minutes_left = ParseWholeNumber16(line(kMinutesLine));

  if (!caller.local) {
    io.port = io.services.open_port ? io.services.open_port(caller.port_number)
                                    : OpenSerialPort(caller.port_number);
  }
}

}  // namespace natal

#include "doorio/door_sys_parser.h"

#include <cstdint>
#include <vector>

#include "doorio/drop_file_fields.h"
#include "platform/ascii.h"
#include "platform/decimal.h"

namespace natal {
namespace {

// DOOR.SYS lines as numbered in the file (1-based).
enum DoorSysLine : std::size_t {
  kPortLine = 1,
  kSpeedLine = 2,
  kNameLine = 10,
  kCityLine = 11,
  kSecurityLine = 15,
  kMinutesLine = 19,
  kGraphicsLine = 20,
};
// The door reads no line after the graphics; the original form has 31.
constexpr std::size_t kLinesRead = kGraphicsLine;
static_assert(kLinesRead <= kDropFileLinesRead);
constexpr int kHighestPort = 4;

// The handle after "SOCKET" or "HANDLE" (any case), door kits' forms of a
// socket behind COM0.
std::optional<long long> SocketHandle(std::string_view rest) {
  for (const std::string_view word : {"SOCKET", "HANDLE"}) {
    // Something must follow the word: "SOCKET12" gives 12, while a bare "SOCKET" gives nothing and
    // SetPort then refuses the line.
    if (rest.size() > word.size() && SameIgnoringCase(rest.substr(0, word.size()), word)) {
      return ParseDecimal(rest.substr(word.size()), 0, std::numeric_limits<int>::max());
    }
  }
  return std::nullopt;
}

// Line 1 into the caller's line; false when it is no port of this file.
bool SetPort(std::string_view text, DropFileCaller& drop, std::string& problem) {
  const std::string shown = ShownField(text);
  // Set before the tests so that each plain `return false` below already has its message; success
  // clears it.
  problem = "line 1 is \"" + shown + "\", not a port (COM0:, COM1: to COM4:, COM0:STDIO)";
  if (text.size() < 4 || !SameIgnoringCase(text.substr(0, 3), "COM")) return false;
  const std::size_t colon = text.find(':');
  // In "COM0:STDIO" the colon is at 4, so one digit is taken and "STDIO" is the rest. The prefix
  // test above rules out a colon before 3, so colon - 3 cannot wrap.
  const std::string_view digits =
      text.substr(3, colon == std::string_view::npos ? colon : colon - 3);
  const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  const std::optional<std::int64_t> port = ParseDecimal(digits, 0, kAnyNumber);
  if (!port) return false;
  if (*port > kHighestPort) {
    problem = "line 1 names COM" + ShownField(digits) +
              ", and the door serves COM1 to COM4 (NATAL_COM1 to NATAL_COM4)";
    return false;
  }
  // COM1 to COM4 become 0 to 3 and text after their colon is ignored; only COM0 is judged by what
  // follows it.
  if (*port >= 1) {
    drop.caller.local = false;
    drop.caller.port_number = static_cast<std::uint8_t>(*port - 1);
  } else if (SameIgnoringCase(rest, "STDIO")) {
    drop.caller.local = false;
    drop.connection = "stdio";
  } else if (const std::optional<long long> handle = SocketHandle(rest)) {
    drop.caller.local = false;
    drop.connection = "telnet:" + std::to_string(*handle);
  } else if (!rest.empty()) {
    return false;
  }
  problem.clear();
  return true;
}

}  // namespace

std::optional<DropFileCaller> ParseDoorSys(std::string_view bytes, std::string& problem) {
  const std::vector<std::string> lines = PresentDropFileLines(bytes, kLinesRead);
  if (lines.size() < kLinesRead) {
    problem = "has " + std::to_string(lines.size()) + " lines, and a DOOR.SYS has 31 or 52";
    return std::nullopt;
  }
  // The return type must stay a reference: with a copy, the `graphics` view below would point at a
  // string already destroyed.
  auto line = [&lines](DoorSysLine n) -> const std::string& { return lines[n - 1]; };
  DropFileCaller drop;
  if (!SetPort(Trimmed(line(kPortLine)), drop, problem)) return std::nullopt;
  // A value such as 99999 is held at 32767, so the 16-bit casts below cannot wrap.
  auto held = [&](DoorSysLine n) {
    return CheckedNumber(n, HeldNumber(line(n), kLow16, kHigh16), problem);
  };
  const std::optional<long long> security = held(kSecurityLine);
  if (!security) return std::nullopt;
  const std::optional<long long> minutes = held(kMinutesLine);
  if (!minutes) return std::nullopt;
  drop.caller.caller_name = CallerNameField(line(kNameLine));
  if (drop.caller.caller_name.empty()) {
    problem = "has no name on line 10";
    return std::nullopt;
  }
  drop.caller.location = Trimmed(line(kCityLine));
  drop.caller.baud_text = BaudTextField(line(kSpeedLine));
  drop.caller.security_level = static_cast<std::int16_t>(*security);
  drop.caller.minutes_left = static_cast<std::int16_t>(*minutes);
  const std::string_view graphics = Trimmed(line(kGraphicsLine));
  // Any text but GR, an empty line included, means no graphics.
  drop.caller.graphics = SameIgnoringCase(graphics, "GR");
  // A 7-bit terminal: no colours, and nothing beyond ASCII.
  if (SameIgnoringCase(graphics, "7E")) drop.charset = CallerCharset::kAscii;
  return drop;
}

}  // namespace natal

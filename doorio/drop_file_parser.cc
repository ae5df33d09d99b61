#include "doorio/drop_file_parser.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "doorio/drop_file_fields.h"
#include "platform/ascii.h"
#include "platform/decimal.h"

namespace natal {
namespace {

// DORINFO lines as numbered in the file (1-based).
enum DorinfoLine : std::size_t {
  kPortLine = 4,
  kBaudLine = 5,
  kFirstNameLine = 7,
  kLastNameLine = 8,
  kLocationLine = 9,
  kGraphicsLine = 10,
  kSecurityLine = 11,
  kMinutesLine = 12,
};

// DOOR32.SYS lines as numbered in the file (1-based).
enum Door32Line : std::size_t {
  kCommTypeLine = 1,
  kHandleLine = 2,
  kBaudRateLine = 3,
  kRealNameLine = 6,
  kAliasLine = 7,
  kSecurityLevelLine = 8,
  kMinutesLeftLine = 9,
  kEmulationLine = 10,
  kNodeLine = 11,
};
constexpr std::size_t kDorinfoLines = kMinutesLine;
constexpr std::size_t kDoor32Lines = kNodeLine;
static_assert(kDorinfoLines <= kDropFileLinesRead && kDoor32Lines <= kDropFileLinesRead);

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
      // The stored number is zero-based: COM1 gives 0 and COM4 gives 3.
      caller.port_number = static_cast<std::uint8_t>(n - 1);
      return;
    }
  }
}

// The magnitude of a signed 32-bit decimal: at most 2^31 - 1, or 2^31 when
// it is negative.
std::optional<std::uint32_t> Decimal32(std::string_view digits, bool negative) {
  const std::int64_t max = negative ? 0x80000000LL : 0x7FFFFFFFLL;
  const std::optional<std::int64_t> value = ParseDecimal(digits, 0, max);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Hex digits of either case, at most a 32-bit pattern.
std::optional<std::uint32_t> HexNumber32(std::string_view digits) {
  // A "$" with no digits after it is no number, which ParseWholeNumber16 turns into 0.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the value going into the next multiplication fits in 32 bits and
    // the 64-bit sum cannot overflow, however many digits follow.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

const std::string& Door32Field(const std::vector<std::string>& lines, Door32Line n) {
  return lines[n - 1];
}

// Lines 1 and 2, the kind of the caller's line and its handle; a local run
// (kind 0) leaves the door as it was.
bool ReadDoor32Connection(const std::vector<std::string>& lines, DropFileCaller& drop,
                          std::string& problem) {
  const std::optional<long long> comm_type =
      CheckedNumber(kCommTypeLine, DecimalNumber(Door32Field(lines, kCommTypeLine), 0, 2), problem);
  if (!comm_type) return false;
  if (*comm_type == 0) return true;
  const std::optional<long long> handle = CheckedNumber(
      kHandleLine,
      DecimalNumber(Door32Field(lines, kHandleLine), -1, std::numeric_limits<int>::max()), problem);
  if (!handle) return false;
  drop.caller.local = false;
  drop.caller.port_number = 0;
  if (*handle < 0) {
    // Older hosts that run the door on a terminal wrote -1: there is no
    // handle, and only the sysop can say where the caller is.
    drop.needs_setting =
        "line 2 is -1, no handle of the caller's line: set NATAL_COM1=stdio for a host that "
        "runs the door on a terminal (or NATAL_COM1=telnet:N for its socket N)";
  } else {
    drop.connection = (*comm_type == 1 ? "fd:" : "telnet:") + std::to_string(*handle);
  }
  return true;
}

// Lines 8 to 10: security level, minutes left and emulation. Each is read,
// so the problem told is that of the last wrong one.
bool ReadDoor32Numbers(const std::vector<std::string>& lines, CallerInfo& caller,
                       std::string& problem) {
  auto held = [&](Door32Line n, long long low, long long high) {
    return CheckedNumber(n, HeldNumber(Door32Field(lines, n), low, high), problem);
  };
  const std::optional<long long> security = held(kSecurityLevelLine, kLow16, kHigh16);
  const std::optional<long long> minutes = held(kMinutesLeftLine, kLow16, kHigh16);
  // Any number from 1 up is ANSI, so a long one is held, but no negative.
  std::optional<long long> emulation = held(kEmulationLine, -kAnyNumber, kAnyNumber);
  if (emulation && *emulation < 0) emulation = CheckedNumber(kEmulationLine, std::nullopt, problem);
  if (!security || !minutes || !emulation) return false;
  caller.graphics = *emulation >= 1;
  caller.security_level = static_cast<std::int16_t>(*security);
  caller.minutes_left = static_cast<std::int16_t>(*minutes);
  return true;
}

}  // namespace

DropFileCaller ParseDorinfo(std::string_view bytes) {
  const std::vector<std::string> lines = DropFileLines(bytes, kDorinfoLines);
  auto line = [&lines](DorinfoLine n) -> const std::string& { return lines[n - 1]; };
  DropFileCaller drop;
  CallerInfo& caller = drop.caller;
  std::string full_name = line(kFirstNameLine);
  if (!line(kLastNameLine).empty()) full_name += " " + line(kLastNameLine);
  caller.caller_name = Cut(full_name, kCallerNameLimit);
  caller.location = line(kLocationLine);
  caller.baud_text = Cut(line(kBaudLine), kBaudTextLimit);
  SetPort(caller, line(kPortLine));
  caller.graphics = line(kGraphicsLine) == "1";
  caller.security_level = ParseWholeNumber16(line(kSecurityLine));
  caller.minutes_left = ParseWholeNumber16(line(kMinutesLine));
  return drop;
}

std::optional<DropFileCaller> ParseDoor32Sys(std::string_view bytes, std::string& problem) {
  const std::vector<std::string> lines = PresentDropFileLines(bytes, kDoor32Lines);
  if (lines.size() < kDoor32Lines) {
    problem = "has " + std::to_string(lines.size()) + " of its 11 lines";
    return std::nullopt;
  }
  DropFileCaller drop;
  if (!ReadDoor32Connection(lines, drop, problem)) return std::nullopt;
  if (!ReadDoor32Numbers(lines, drop.caller, problem)) return std::nullopt;
  std::string_view name = Trimmed(Door32Field(lines, kRealNameLine));
  if (name.empty()) name = Trimmed(Door32Field(lines, kAliasLine));
  if (name.empty()) {
    problem = "has no name on line 6 or 7";
    return std::nullopt;
  }
  drop.caller.caller_name = Cut(std::string(name), kCallerNameLimit);
  drop.caller.baud_text = BaudTextField(Door32Field(lines, kBaudRateLine));
  return drop;
}

std::int16_t ParseWholeNumber16(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before the "$", so "-$10" reads as -16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  text.remove_prefix(i);
  // Decimal is a signed 32-bit value; hex digits are its 32-bit pattern
  // ($FFFFFFFF is -1), as the DOS reader takes them.
  const std::optional<std::uint32_t> magnitude =
      hex ? HexNumber32(text) : Decimal32(text, negative);
  if (!magnitude) return 0;
  std::uint32_t bits = *magnitude;
  // Negating as unsigned is defined for every value, including the magnitude 2^31.
  if (negative) bits = 0u - bits;
  // Larger values wrap rather than being held as in DOOR32.SYS: "40000" gives -25536 and "$8000"
  // gives -32768.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

}  // namespace natal

/*
 * Turns the text of a CHAIN.TXT into a DropFileCaller, or into nothing with the reason in
 * `problem`. ParseChainTxt first makes sure the lines it indexes exist, then checks the security
 * level, the time and the port in that order; the first failure ends the parse with its own
 * message. The name, speed, graphics and remaining numbers are filled in after that.
 * ChainTxtSeconds lends the same reading of the time to the detection of a file's kind.
 */
#include "doorio/chain_txt_parser.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "doorio/drop_file_fields.h"
#include "platform/decimal.h"

namespace natal {
namespace {

// CHAIN.TXT lines as numbered in the file (1-based).
enum ChainLine : std::size_t {
  kAliasLine = 2,
  kRealNameLine = 3,
  kSecurityLine = 11,
  kAnsiLine = 14,
  kRemoteLine = 15,
  kSecondsLine = 16,
  kSpeedLine = 21,
  kPortLine = 22,
};
constexpr std::size_t kLinesRead = kPortLine;
// HeadOf in drop_file.cc keeps only kDropFileLinesRead lines, so a parser needing a later one
// would find every file too short.
static_assert(kLinesRead <= kDropFileLinesRead);
constexpr long long kHighestPort = 4;
constexpr long long kSecondsPerMinute = 60;

// The seconds of line 16, held at any whole number; some writers add a
// fraction ("2700.00"), which is dropped.
std::optional<long long> Seconds(std::string_view text) {
  text = Trimmed(text);
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    // The digits are checked though their value is unused: "2700.5x" is refused and "2700."
    // passes. Holding at the limit keeps a very long fraction from being refused.
    if (!fraction.empty() && !ParseDecimal(fraction, 0, kAnyNumber, {.hold_at_limit = true})) {
      return std::nullopt;
    }
    text = text.substr(0, dot);
  }
  return HeldNumber(text, -kAnyNumber, kAnyNumber);
}

// Needs at least n lines, which the count check in ParseChainTxt ensures.
const std::string& ChainField(const std::vector<std::string>& lines, ChainLine n) {
  return lines[n - 1];
}

// Lines 15 and 22: whether the caller is remote, and on which COM port; a
// local run leaves the door as it was.
bool ReadChainPort(const std::vector<std::string>& lines, CallerInfo& caller,
                   std::string& problem) {
  const std::optional<long long> remote =
      CheckedNumber(kRemoteLine, DecimalNumber(ChainField(lines, kRemoteLine), 0, 1), problem);
  if (!remote) return false;
  if (*remote == 0) return true;
  // Held, not refused: -1 counts as port 0, and a number too long for 64 bits still reaches the
  // COM4 message below.
  const std::optional<long long> port =
      CheckedNumber(kPortLine, HeldNumber(ChainField(lines, kPortLine), 0, kAnyNumber), problem);
  if (!port) return false;
  if (*port > kHighestPort) {
    problem = "line 22 names COM" + std::to_string(*port) +
              ", and the door serves COM1 to COM4 (NATAL_COM1 to NATAL_COM4)";
    return false;
  }
  caller.local = false;
  // A host on a socket writes port 0: the caller is then where NATAL_COM1
  // says.
  caller.port_number = static_cast<std::uint8_t>(std::max(*port, 1LL) - 1);
  return true;
}

}  // namespace

std::optional<long long> ChainTxtSeconds(std::string_view line) { return Seconds(line); }

std::optional<DropFileCaller> ParseChainTxt(std::string_view bytes, std::string& problem) {
  const std::vector<std::string> lines = PresentDropFileLines(bytes, kLinesRead);
  if (lines.size() < kLinesRead) {
    problem = "has " + std::to_string(lines.size()) + " lines, and a CHAIN.TXT has 31";
    return std::nullopt;
  }
  const std::optional<long long> security = CheckedNumber(
      kSecurityLine, HeldNumber(ChainField(lines, kSecurityLine), kLow16, kHigh16), problem);
  if (!security) return std::nullopt;
  const std::optional<long long> seconds =
      CheckedNumber(kSecondsLine, Seconds(ChainField(lines, kSecondsLine)), problem);
  if (!seconds) return std::nullopt;
  DropFileCaller drop;
  if (!ReadChainPort(lines, drop.caller, problem)) return std::nullopt;
  drop.caller.caller_name = CallerNameField(ChainField(lines, kRealNameLine));
  if (drop.caller.caller_name.empty()) {
    drop.caller.caller_name = CallerNameField(ChainField(lines, kAliasLine));
  }
  if (drop.caller.caller_name.empty()) {
    problem = "has no name on line 3 or 2";
    return std::nullopt;
  }
  drop.caller.baud_text = BaudTextField(ChainField(lines, kSpeedLine));
  drop.caller.graphics = Trimmed(ChainField(lines, kAnsiLine)) == "1";
  drop.caller.security_level = static_cast<std::int16_t>(*security);
  // 2759 seconds give 45 minutes; from 1966020 seconds up the result stays 32767, so the cast
  // cannot wrap.
  drop.caller.minutes_left =
      static_cast<std::int16_t>(std::clamp(*seconds / kSecondsPerMinute, kLow16, kHigh16));
  return drop;
}

}  // namespace natal

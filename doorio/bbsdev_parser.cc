/*
 * Turns the bytes of a BBSDEV.DRP into the caller record a door run starts from. The bytes are
 * split into lines, and a few of them, picked by number, fill a local record that is returned only
 * once every check has passed, so a refused file leaves nothing half filled. Doubts about the
 * connection or character set do not refuse the file: they travel in the record as text for the
 * sysop.
 */
#include "doorio/bbsdev_parser.h"

#include <cstdint>
#include <vector>

#include "doorio/drop_file_fields.h"
#include "platform/ascii.h"

namespace natal {
namespace {

// BBSDEV.DRP lines as numbered in the file (1-based).
enum BbsdevLine : std::size_t {
  // The underlying type is std::size_t, so these numbers compare with lines.size() and index the
  // lines without a cast.
  kCommTypeLine = 2,
  kNameLine = 4,
  kAnsiLine = 8,
  kCharsetLine = 12,
  kAccessLevelLine = 17,
};
constexpr std::size_t kLines = 19;
static_assert(kLines <= kDropFileLinesRead);
constexpr std::size_t kLinesNeeded = kCharsetLine;

struct IanaName {
  std::string_view name;
  CallerCharset charset;
};

// The registry's names and aliases of the three sets a caller can have.
constexpr IanaName kIanaNames[] = {
    {"IBM437", CallerCharset::kCp437},
    {"cp437", CallerCharset::kCp437},
    {"437", CallerCharset::kCp437},
    {"csPC8CodePage437", CallerCharset::kCp437},
    {"UTF-8", CallerCharset::kUtf8},
    {"csUTF8", CallerCharset::kUtf8},
    {"US-ASCII", CallerCharset::kAscii},
    {"ASCII", CallerCharset::kAscii},
    {"us", CallerCharset::kAscii},
    {"ANSI_X3.4-1968", CallerCharset::kAscii},
    {"ANSI_X3.4-1986", CallerCharset::kAscii},
    {"iso-ir-6", CallerCharset::kAscii},
    {"ISO_646.irv:1991", CallerCharset::kAscii},
    {"ISO646-US", CallerCharset::kAscii},
    {"IBM367", CallerCharset::kAscii},
    {"cp367", CallerCharset::kAscii},
    {"csASCII", CallerCharset::kAscii},
};

bool IsYes(std::string_view text) {
  return SameIgnoringCase(text, "YES") || SameIgnoringCase(text, "Y") || text == "1" ||
         SameIgnoringCase(text, "TRUE");
}

// Line 2: the caller on the door's standard I/O, a local run, or a line
// only the sysop can name.
void SetConnection(std::string_view comm_type, DropFileCaller& drop) {
  if (SameIgnoringCase(comm_type, "STDIO")) {
    drop.caller.local = false;
    drop.connection = "stdio";
  } else if (!SameIgnoringCase(comm_type, "LOCAL") && comm_type != "0") {
    drop.caller.local = false;
    drop.needs_setting = "line 2 is \"" + ShownField(comm_type) +
                         "\", a line the door cannot open itself: set NATAL_COM1 (stdio for a "
                         "caller on the door's terminal, telnet:N for a socket N)";
  }
}

// Line 12, the caller's character set by its registry name; one the door
// does not know is sent CP437, and the sysop told.
void SetCharset(std::string_view name, DropFileCaller& drop) {
  if (name.empty()) return;
  drop.charset = CharsetOfIanaName(name);
  if (!drop.charset) {
    drop.charset = CallerCharset::kCp437;
    drop.notice = "line 12 names the character set \"" + ShownField(name) +
                  "\", which the door does not know: the caller is sent CP437";
  }
}

}  // namespace

std::optional<CallerCharset> CharsetOfIanaName(std::string_view name) {
  for (const IanaName& known : kIanaNames) {
    // The whole name has to match, apart from case: "utf-8" finds UTF-8, "latin1" finds nothing.
    if (SameIgnoringCase(name, known.name)) return known.charset;
  }
  return std::nullopt;
}

std::optional<DropFileCaller> ParseBbsdevDrp(std::string_view bytes, std::string& problem) {
  const std::vector<std::string> lines = PresentDropFileLines(bytes, kLines);
  if (lines.size() < kLinesNeeded) {
    problem = "has " + std::to_string(lines.size()) + " lines, and a BBSDEV.DRP has 19";
    return std::nullopt;
  }
  auto line = [&lines](BbsdevLine n) -> std::string_view {
    // The enumerators start at 2, so n - 1 cannot wrap. The view points into `lines`, which
    // outlives every use of it here.
    return n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view();
  };
  DropFileCaller drop;
  SetConnection(Trimmed(line(kCommTypeLine)), drop);
  drop.caller.caller_name = CallerNameField(line(kNameLine));
  // Tested after CallerNameField, so a line which that call reduces to nothing is refused as well.
  if (drop.caller.caller_name.empty()) {
    problem = "has no name on line 4";
    return std::nullopt;
  }
  const std::string_view access = Trimmed(line(kAccessLevelLine));
  if (!access.empty()) {
    const std::optional<long long> level =
        CheckedNumber(kAccessLevelLine, HeldNumber(access, kLow16, kHigh16), problem);
    if (!level) return std::nullopt;
    drop.caller.security_level = static_cast<std::int16_t>(*level);
  }
  drop.caller.graphics = IsYes(Trimmed(line(kAnsiLine)));
  // Left at its default of 0, this would make TimeCheckAndWelcome send the caller away at once;
  // 32767 minutes is more than 22 days.
  drop.caller.minutes_left = static_cast<std::int16_t>(kHigh16);
  SetCharset(Trimmed(line(kCharsetLine)), drop);
  return drop;
}

}  // namespace natal

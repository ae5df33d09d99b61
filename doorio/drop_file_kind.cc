// Which kind a drop file is: by its name first, then by the lines each
// kind has where the others have something else.
#include <cctype>
#include <string>
#include <vector>

#include "doorio/chain_txt_parser.h"
#include "doorio/drop_file_fields.h"
#include "doorio/drop_file_parser.h"
#include "platform/ascii.h"
#include "platform/decimal.h"

namespace natal {
namespace {

// The last part of a path, `/` and `\\` both separating.
std::string_view LastPathPart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// DORINFOx.DEF, x the node: 1 to 9, 0 for node 10, A to Z for 11 to 36.
bool IsDorinfoName(std::string_view name) {
  constexpr std::string_view kStart = "DORINFO";
  constexpr std::string_view kEnd = ".DEF";
  if (name.size() != kStart.size() + 1 + kEnd.size()) return false;
  const auto node = static_cast<unsigned char>(name[kStart.size()]);
  return SameIgnoringCase(name.substr(0, kStart.size()), kStart) && std::isalnum(node) != 0 &&
         SameIgnoringCase(name.substr(kStart.size() + 1), kEnd);
}

std::optional<DropFileKind> KindByName(std::string_view name) {
  if (SameIgnoringCase(name, "DOOR32.SYS")) return DropFileKind::kDoor32;
  if (SameIgnoringCase(name, "DOOR.SYS")) return DropFileKind::kDoorSys;
  if (SameIgnoringCase(name, "CHAIN.TXT")) return DropFileKind::kChainTxt;
  if (SameIgnoringCase(name, "BBSDEV.DRP")) return DropFileKind::kBbsdev;
  if (IsDorinfoName(name)) return DropFileKind::kDorinfo;
  return std::nullopt;
}

bool IsNumber(std::string_view text, long long low = -kAnyNumber, long long high = kAnyNumber) {
  return DecimalNumber(text, low, high).has_value();
}

// "COM" in any case and one or more digits.
bool IsPortName(std::string_view text) {
  if (text.size() < 4 || !SameIgnoringCase(text.substr(0, 3), "COM")) return false;
  return ParseDecimal(text.substr(3), 0, kAnyNumber).has_value();
}

// A version such as "1.0": digits, a dot, digits.
bool IsVersion(std::string_view text) {
  const std::size_t dot = text.find('.');
  return dot != std::string_view::npos && ParseDecimal(text.substr(0, dot), 0, kAnyNumber) &&
         ParseDecimal(text.substr(dot + 1), 0, kAnyNumber);
}

// Each kind's signature, for a file whose name says nothing. The lines
// were chosen where the other kinds hold something else.
struct Signature {
  DropFileKind kind;
  bool (*fits)(const std::vector<std::string>& line);  // line[n] is line n
};

constexpr std::size_t kLinesLookedAt = 16;
static_assert(kLinesLookedAt <= kDropFileLinesRead);

constexpr Signature kSignatures[] = {
    // A comm type (0, 1, 2) on line 1 and a handle (-1 and up) on line 2.
    {DropFileKind::kDoor32,
     [](const std::vector<std::string>& line) {
       return IsNumber(line[1], 0, 2) && IsNumber(line[2], -1);
     }},
    // A port on line 4: COM and digits.
    {DropFileKind::kDorinfo,
     [](const std::vector<std::string>& line) { return IsPortName(Trimmed(line[4])); }},
    // A port on line 1: COM and digits, then nothing or a colon and more.
    {DropFileKind::kDoorSys,
     [](const std::vector<std::string>& line) {
       const std::string_view first = Trimmed(line[1]);
       return IsPortName(first.substr(0, first.find(':')));
     }},
    // A user number on line 1, 0 or 1 on lines 14 (ANSI) and 15 (remote),
    // and the seconds allowed on line 16.
    {DropFileKind::kChainTxt,
     [](const std::vector<std::string>& line) {
       return IsNumber(line[1]) && IsNumber(line[14], 0, 1) && IsNumber(line[15], 0, 1) &&
              ChainTxtSeconds(line[16]).has_value();
     }},
    // A version on line 1 (1.0), the screen's width and height on lines 6
    // and 7.
    {DropFileKind::kBbsdev,
     [](const std::vector<std::string>& line) {
       return IsVersion(Trimmed(line[1])) && IsNumber(line[6]) && IsNumber(line[7]);
     }},
};

}  // namespace

std::optional<DropFileKind> DetectDropFileKind(std::string_view path, std::string_view bytes) {
  if (const std::optional<DropFileKind> named = KindByName(LastPathPart(path))) return named;
  // Numbered from 1, as the signatures read them.
  std::vector<std::string> lines = DropFileLines(WithoutByteOrderMark(bytes), kLinesLookedAt);
  lines.insert(lines.begin(), std::string());
  std::optional<DropFileKind> found;
  for (const Signature& signature : kSignatures) {
    if (!signature.fits(lines)) continue;
    if (found) return std::nullopt;
    found = signature.kind;
  }
  return found;
}

}  // namespace natal

// natal-host's shaping of a door's standard error on any bytes the child
// writes: read whole or in pieces of any size (the first byte sets it), the
// log gets the same lines, none holds a control character (C0, DEL, C1
// raw or in UTF-8), none carries more than
// kWidth of the door's characters (a cut one ends in "..."), and at most
// kLines of them come, then one note.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/natal_host/log.h"

namespace {

using natal::host::DoorErrorLines;

std::vector<std::string> Shaped(std::string_view bytes, std::size_t piece) {
  DoorErrorLines errors;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    for (std::string& line : errors.Take(bytes.substr(at, std::min(piece, bytes.size() - at)))) {
      lines.push_back(std::move(line));
    }
  }
  for (std::string& line : errors.End()) lines.push_back(std::move(line));
  return lines;
}

// No C0 control, no DEL, and no C1 control: neither raw nor in UTF-8.
bool Shown(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(line[i]);
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) return false;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    if (length == 1 || i + length > line.size()) continue;
    bool whole = true;
    for (std::size_t k = 1; k < length; ++k) {
      whole &= (static_cast<std::uint8_t>(line[i + k]) & 0xC0) == 0x80;
    }
    if (!whole) continue;
    if (byte == 0xC2 && static_cast<std::uint8_t>(line[i + 1]) <= 0x9F) return false;
    i += length - 1;  // its continuation bytes are no controls
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> whole = Shaped(bytes, bytes.size() + 1);
  if (Shaped(bytes, piece) != whole) abort();
  if (whole.size() > DoorErrorLines::kLines + 1u) abort();
  for (const std::string& line : whole) {
    const std::size_t text = line.ends_with("...") ? line.size() - 3 : line.size();
    if (line.empty() || text > DoorErrorLines::kWidth || !Shown(line)) abort();
  }
  return 0;
}

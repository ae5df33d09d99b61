// natal-host's shaping of a door's standard error on any bytes the child
// writes: read whole or in pieces of any size (the first byte sets it), the
// log gets the same lines, none holds a control byte, none carries more than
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

bool Shown(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte < 0x20 || byte == 0x7F;
  });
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

// Bytes of QuickBBS's own files for tests: USERS.BBS, SYSINFO.BBS and
// EXITINFO.BBS records. Bytes the door never reads carry a pattern, so a
// test sees whether they were written back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace natal::testing {

inline std::string CountedField(std::string_view text, std::size_t width) {
  std::string field(width + 1, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  field.resize(width + 1, '\0');
  return field;
}

// A 158-byte USERS.BBS record with the flag bytes of sets A to D.
inline std::string UserRecord(std::string_view name, std::uint8_t a = 0, std::uint8_t b = 0,
                              std::uint8_t c = 0, std::uint8_t d = 0) {
  std::string record(158, '\0');
  for (std::size_t i = 36; i < record.size(); ++i) record[i] = static_cast<char>(i * 7 + 3);
  record.replace(0, 36, CountedField(name, 35));
  record[120] = static_cast<char>(a);
  record[121] = static_cast<char>(b);
  record[122] = static_cast<char>(c);
  record[123] = static_cast<char>(d);
  return record;
}

inline std::string Join(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& record : records) out += record;
  return out;
}

// A 168-byte SYSINFO.BBS record naming the board's last caller.
inline std::string SysInfoRecord(std::string_view last_caller) {
  std::string record(168, '\x55');
  record.replace(4, 36, CountedField(last_caller, 35));
  return record;
}

// A 644-byte EXITINFO.BBS record with the want-chat byte at offset 453.
inline std::string ExitInfoRecord(std::uint8_t want_chat) {
  std::string record(644, '\x11');
  record[453] = static_cast<char>(want_chat);
  return record;
}

}  // namespace natal::testing

// natal-host's login on any bytes from the caller's socket (after the telnet
// filter), fed in pieces of any size: the first byte chooses the set Enter
// gives and the piece size. Whatever was typed, the answers the door is
// given keep the name and place limits, hold no control byte (nor, when the
// names are read as UTF-8 would type them, any byte past ASCII), and never
// make the caller the board's keyword "ALL".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/natal_host/login.h"

namespace {

using natal::host::LoginDialogue;

bool Printable(std::string_view text, bool eight_bit) {
  return std::all_of(text.begin(), text.end(), [eight_bit](char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return (byte >= 0x20 && byte < 0x7F) || (eight_bit && byte >= 0x80 && byte < 0xFF);
  });
}

bool Trimmed(std::string_view text) {
  return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

void CheckAnswers(const natal::host::CallerAnswers& caller, bool eight_bit) {
  const std::string full = natal::host::FullName(caller);
  if (caller.first_name.empty() || caller.first_name.size() > LoginDialogue::kFirstNameLimit ||
      full.size() > LoginDialogue::kNameLimit ||
      caller.location.size() > LoginDialogue::kLocationLimit) {
    abort();
  }
  for (std::string_view answer : {caller.first_name, caller.last_name, caller.location}) {
    if (!Printable(answer, eight_bit) || !Trimmed(answer)) abort();
  }
  if (natal::host::IsBoardKeyword(full)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr natal::CallerCharset kOffered[] = {
      natal::CallerCharset::kCp437, natal::CallerCharset::kUtf8, natal::CallerCharset::kAscii};
  const natal::CallerCharset offered = kOffered[data[0] % 3];
  const std::size_t piece = 1 + data[0] / 3 % 32;
  const std::string_view typed(reinterpret_cast<const char*>(data) + 1, size - 1);
  LoginDialogue login(offered);
  login.Start();
  for (std::size_t at = 0; at < typed.size() && !login.done(); at += piece) {
    login.Feed(typed.substr(at, std::min(piece, typed.size() - at)));
  }
  if (login.done()) CheckAnswers(login.answers(), offered == natal::CallerCharset::kCp437);
  return 0;
}

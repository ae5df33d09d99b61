// Terminal key sequences to PC keys. A sequence is collected in `pending_`
// until its final byte; a sequence we do not know is dropped whole, so no
// stray letters of it reach the program as keys. Text typed as UTF-8 comes
// out as its CP437 byte (or not at all, if CP437 has no such character).
#include <algorithm>
#include <charconv>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace natal {
namespace {

using key::kBackspace;
using key::kEsc;
constexpr std::uint8_t kDelete = 0x7F;
// A NUL byte is Ctrl-@ (Ctrl-Space), which the PC keyboard gives as the
// extended key with scan code 3.
constexpr std::uint8_t kCtrlAtScan = 3;
constexpr std::size_t kLongestSequence = 32;  // longer ones are garbage

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

int Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The scan code of a cursor-key final byte (CSI or SS3), or 0.
std::uint8_t CursorKeyScan(char final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':  // F1-F4
      return static_cast<std::uint8_t>(scan::kF1 + (final - 'P'));
    default:
      return 0;
  }
}

// The scan code of "ESC [ n ~", or 0.
std::uint8_t TildeKeyScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(scan::kF1 + (n - 11));      // F1-F5
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(scan::kF1 + 5 + (n - 17));  // F6-F10
  return 0;
}

// The scan code of a whole escape sequence, or 0 for one we do not know.
std::uint8_t SequenceScan(std::string_view seq) {
  if (seq.size() < 3) return 0;
  const char final = seq.back();
  if (seq[1] == 'O') return seq.size() == 3 ? CursorKeyScan(final) : 0;
  // The Linux console's F1-F5: ESC [ [ A to E.
  if (seq.size() == 4 && seq[2] == '[') {
    return final >= 'A' && final <= 'E' ? static_cast<std::uint8_t>(scan::kF1 + (final - 'A')) : 0;
  }
  const std::string_view params = seq.substr(2, seq.size() - 3);
  if (final == '~') {
    int n = 0;
    const auto [end, ec] = std::from_chars(params.data(), params.data() + params.size(), n);
    if (ec != std::errc{} || (end != params.data() + params.size() && *end != ';')) return 0;
    return TildeKeyScan(n);
  }
  // Modified cursor keys (ESC [ 1 ; 5 A) count as the plain key.
  if (!params.empty() && params.find_first_not_of("0123456789;") != std::string_view::npos) {
    return 0;
  }
  return CursorKeyScan(final);
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t now_ms) {
  Flush(now_ms);
  if (pending_.empty()) {
    if (byte == kEsc || Utf8Length(byte) > 0) {
      pending_.assign(1, static_cast<char>(byte));
      pending_since_ms_ = now_ms;
    } else if (byte == kDelete) {
      keys_.push_back({kBackspace, false});
    } else if (byte == 0) {
      keys_.push_back({kCtrlAtScan, true});
    } else if (byte < 0x80) {
      keys_.push_back({byte, false});
    }
    // A stray UTF-8 continuation or an invalid lead byte is dropped.
    return;
  }
  if (static_cast<std::uint8_t>(pending_[0]) == kEsc) {
    FeedSequence(byte, now_ms);
  } else {
    FeedUtf8(byte, now_ms);
  }
}

void KeyDecoder::FeedUtf8(std::uint8_t byte, std::int64_t now_ms) {
  const auto first = static_cast<std::uint8_t>(pending_[0]);
  if (!IsContinuation(byte)) {
    pending_.clear();
    Feed(byte, now_ms);
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  if (static_cast<int>(pending_.size()) < Utf8Length(first)) return;
  char32_t cp = first & (0x7F >> pending_.size());
  for (std::size_t i = 1; i < pending_.size(); ++i) {
    cp = (cp << 6) | (static_cast<std::uint8_t>(pending_[i]) & 0x3F);
  }
  pending_.clear();
  if (const auto key = Cp437FromCodePoint(cp)) keys_.push_back({*key, false});
}

void KeyDecoder::FeedSequence(std::uint8_t byte, std::int64_t now_ms) {
  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    // Esc followed by another key: both are keys.
    pending_.clear();
    keys_.push_back({kEsc, false});
    Feed(byte, now_ms);
    return;
  }
  const bool linux_f_key = pending_ == "\x1b[" && byte == '[';
  if (linux_f_key || IsParameter(byte)) {
    if (pending_.size() < kLongestSequence) pending_.push_back(static_cast<char>(byte));
    return;
  }
  if (IsFinal(byte)) {
    pending_.push_back(static_cast<char>(byte));
    const std::uint8_t scan_code =
        pending_.size() <= kLongestSequence ? SequenceScan(pending_) : std::uint8_t{0};
    pending_.clear();
    if (scan_code != 0) keys_.push_back({scan_code, true});
    return;
  }
  // A control byte inside a sequence: the sequence was broken off.
  pending_.clear();
  Feed(byte, now_ms);
}

void KeyDecoder::Flush(std::int64_t now_ms, bool force) {
  if (pending_.empty()) return;
  if (!force && now_ms - pending_since_ms_ < kEscapeTimeoutMs) return;
  if (static_cast<std::uint8_t>(pending_[0]) == kEsc && pending_.size() <= 2) {
    // A lone Esc, or Esc and then '[' or 'O' typed as keys.
    keys_.push_back({kEsc, false});
    if (pending_.size() == 2) keys_.push_back({static_cast<std::uint8_t>(pending_[1]), false});
  }
  pending_.clear();
}

bool KeyDecoder::Holds(std::uint8_t code) const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [code](const Key& key) { return key.code == code && !key.extended; });
}

Key KeyDecoder::PopKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

int KeyDecoder::PendingTimeoutMs(std::int64_t now_ms) const {
  if (pending_.empty()) return -1;
  const std::int64_t left = pending_since_ms_ + kEscapeTimeoutMs - now_ms;
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, kEscapeTimeoutMs));
}

}  // namespace natal

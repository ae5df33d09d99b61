/*
 * Text readers that the drop-file parsers build on. The text is split into lines, then a field is
 * trimmed and either read as a number or cut to its length; CheckedNumber turns a missing number
 * into a message. Trimmed and WithoutByteOrderMark return views into their argument, whose text
 * must outlive the result.
 */
#include "doorio/drop_file_fields.h"

#include "platform/decimal.h"
#include "platform/dos_text.h"

namespace natal {

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

std::vector<std::string> PresentDropFileLines(std::string_view bytes, std::size_t count) {
  return SplitDosLines(WithoutByteOrderMark(bytes), count);
}

std::vector<std::string> DropFileLines(std::string_view bytes, std::size_t count) {
  std::vector<std::string> lines = SplitDosLines(bytes, count);
  // The padding lets the signatures in drop_file_kind.cc index any line they test even in a short
  // file; PresentDropFileLines does not pad, so parsers can refuse one.
  lines.resize(count);
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Cut(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::optional<long long> DecimalNumber(std::string_view text, long long low, long long high) {
  return ParseDecimal(Trimmed(text), low, high, {.sign = true});
}

// "40000" with kLow16 and kHigh16 gives 32767 here, and nothing from DecimalNumber.
std::optional<long long> HeldNumber(std::string_view text, long long low, long long high) {
  return ParseDecimal(Trimmed(text), low, high, {.sign = true, .hold_at_limit = true});
}

std::optional<long long> CheckedNumber(std::size_t line, std::optional<long long> value,
                                       std::string& problem) {
  if (!value) problem = "line " + std::to_string(line) + " is not a valid number";
  return value;
}

std::string CallerNameField(std::string_view line) {
  return Cut(std::string(Trimmed(line)), kCallerNameLimit);
}

std::string BaudTextField(std::string_view line) {
  const std::string_view baud = Trimmed(line);
  // "38400" becomes "38400 BAUD,N,8,1" before the cut; digits beyond 64 bits are not held, so they
  // count as plain text.
  const bool number =
      DecimalNumber(baud, std::numeric_limits<long long>::min(), kAnyNumber).has_value();
  return Cut(number ? std::string(baud) + " BAUD,N,8,1" : std::string(baud), kBaudTextLimit);
}

std::string ShownField(std::string_view line) {
  constexpr std::size_t kShownLimit = 40;
  std::string shown;
  for (const char c : line.substr(0, kShownLimit)) {
    // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20 and show as '?'.
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown;
}

}  // namespace natal

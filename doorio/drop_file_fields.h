// The field readers every drop-file parser shares, so each kind reads a
// name, a number or a line the same way: what a host writes is trimmed,
// held or refused by one rule, whichever file it stands in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/caller_info.h"

namespace natal {

// No parser reads a line after this one: the door keeps no more of a drop
// file (each line read to its end and cut to a text's 255 characters).
inline constexpr std::size_t kDropFileLinesRead = 32;
inline constexpr long long kAnyNumber = std::numeric_limits<long long>::max();
inline constexpr long long kLow16 = std::numeric_limits<std::int16_t>::min();
inline constexpr long long kHigh16 = std::numeric_limits<std::int16_t>::max();

// Linux hosts writing UTF-8 may put a byte-order mark before line 1.
std::string_view WithoutByteOrderMark(std::string_view bytes);

// The lines the text has, at most `count` of them, split as the DOS reader
// splits them (CR LF, a lone CR or LF; Ctrl-Z ends the text), a byte-order
// mark before line 1 skipped.
std::vector<std::string> PresentDropFileLines(std::string_view bytes, std::size_t count);
// The first `count` lines as the DOS reader reads them (no byte-order mark
// skipped), those the text does not have empty.
std::vector<std::string> DropFileLines(std::string_view bytes, std::size_t count);

std::string_view Trimmed(std::string_view text);
std::string Cut(std::string text, std::size_t limit);

// A decimal whole number in [low, high], spaces around it allowed, and
// nothing else.
std::optional<long long> DecimalNumber(std::string_view text, long long low, long long high);
// The same of any length, held in [low, high] instead of refused.
std::optional<long long> HeldNumber(std::string_view text, long long low, long long high);
// `value` as read from line `line` of the file; where it is none, `problem`
// says that line is not a valid number.
std::optional<long long> CheckedNumber(std::size_t line, std::optional<long long> value,
                                       std::string& problem);

// The caller's name as every kind gives it: the spaces around it dropped,
// cut to the kit's 35 characters (the run capitalises it later, as it does
// a DORINFO name).
std::string CallerNameField(std::string_view line);

// The speed in the form QuickBBS writes ("N BAUD,N,8,1"), so the status
// bar labels the usual speeds; a text that is no number is kept as it
// stands.
std::string BaudTextField(std::string_view line);

// A line of the file as a message shows it: control bytes as '?', cut to
// 40 characters, so a garbled file cannot flood or steer the sysop's
// terminal.
std::string ShownField(std::string_view line);

}  // namespace natal

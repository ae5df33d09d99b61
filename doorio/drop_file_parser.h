// The drop files' contents, bytes in and caller state out, with no file
// access: DORINFO lines as a DOS text reader splits them, and DOOR32.SYS
// (revision 1) as today's Linux BBS hosts write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/caller_info.h"
#include "platform/cp437.h"

namespace natal {

// A drop file's caller and the line it names: what every kind's parser
// gives, so the run serves a caller the same way whichever file the host
// wrote.
struct DropFileCaller {
  CallerInfo caller;  // start-up state with the drop file's fields set
  // The caller's line as the file names it: "fd:H" or "telnet:H" (a
  // handle), "stdio" (standard I/O); empty for a local caller, or the port
  // NATAL_COM<port_number + 1> names.
  std::string connection;
  // The caller's character set when the file names one (DOOR.SYS 7E,
  // BBSDEV.DRP line 12); the host's --charset wins over it.
  std::optional<CallerCharset> charset;
  // Not empty: the file names no line the door can use, and this says why
  // and what to set; the run is refused unless NATAL_COM<port_number + 1>
  // is set, which then names the caller's line.
  std::string needs_setting;
  // Not empty: one line for the sysop (an unknown character set), the run
  // going on.
  std::string notice;
};

// DORINFO1.DEF: lines 4 the port, 5 the speed, 7 and 8 the caller's first
// and last name, 9 the location, 10 graphics ("1"), 11 the security level,
// 12 the minutes left; the lines the file does not have read as empty, and
// bad contents are not refused (a port other than COM0 to COM4 stays local).
DropFileCaller ParseDorinfo(std::string_view bytes);

// DOOR32.SYS: line 1 comm type (0 local, 1 serial, 2 telnet), 2 the handle,
// 3 the baud rate, 6 the caller's real name (blank: 7, the alias), 8
// security level, 9 minutes left (both held at the 16-bit limits), 10
// emulation (0 ASCII, 1 and above ANSI), 11 node; a UTF-8 byte-order mark
// before line 1 is skipped. A file that is not one (too few lines, a number
// line that holds no number, an unknown comm type, no name) gives nothing,
// and `problem` says why.
std::optional<DropFileCaller> ParseDoor32Sys(std::string_view bytes, std::string& problem);

// The whole numbers of DORINFO lines: leading spaces, an optional sign,
// then `$` and hex digits or decimal digits, and nothing after them;
// anything else, or a value beyond 32 bits, gives 0. The low 16 bits are
// kept.
std::int16_t ParseWholeNumber16(std::string_view text);

// The kinds of drop file the door reads.
enum class DropFileKind { kDorinfo, kDoor32, kDoorSys, kChainTxt, kBbsdev };

// The kind of a drop file named on the command line. A last path part of
// DOOR32.SYS, DOOR.SYS, CHAIN.TXT, BBSDEV.DRP or DORINFOn.DEF (any case; n a
// digit or a letter) is that kind whatever the file holds, so a garbled one
// is reported as what it should be. Any other name goes by the lines, each
// kind's signature (drop_file_kind.cc); nothing when none or more than one
// fits.
std::optional<DropFileKind> DetectDropFileKind(std::string_view path, std::string_view bytes);

// The names of the kinds, for the line that refuses a file of none.
inline constexpr std::string_view kDropFileKindNames =
    "DOOR32.SYS, DOOR.SYS, CHAIN.TXT, BBSDEV.DRP nor DORINFO";

}  // namespace natal

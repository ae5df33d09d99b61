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

namespace natal {

// A drop file's caller and the line it names.
struct DropFileCaller {
  CallerInfo caller;       // start-up state with the drop file's fields set
  std::string connection;  // "fd:H" or "telnet:H" for a remote DOOR32.SYS caller; else empty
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

enum class DropFileKind { kDorinfo, kDoor32 };

// The kind of a drop file named on the command line. A last path part of
// DOOR32.SYS or DORINFOn.DEF (any case; n a digit or a letter) is that kind
// whatever the file holds, so a garbled one is reported as what it should
// be. Any other name goes by the lines: DOOR32.SYS when line 1 is a comm
// type (0, 1, 2) and line 2 a number, DORINFO when line 4 is a port (COM
// and digits); nothing when neither or both hold.
std::optional<DropFileKind> DetectDropFileKind(std::string_view path, std::string_view bytes);

}  // namespace natal

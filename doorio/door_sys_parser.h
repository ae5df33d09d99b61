// DOOR.SYS, the GAP drop file nearly every Linux host writes: 52 lines in
// the extended form, 31 in the original; CR LF or LF line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorio/drop_file_parser.h"

namespace natal {

// Line 1 the port: "COMn:" (COM0: local; COM1: to COM4: the caller behind
// NATAL_COM1..4), "COM0:STDIO" standard I/O, "COM0:SOCKETnnn" or
// "COM0:HANDLEnnn" a telnet socket handle, WWIV's "COM0" without the
// colon; line 2 the speed, 10 the caller's name, 11 the city, 15 the
// security level, 19 the minutes left (both held at the 16-bit limits),
// 20 the graphics: GR ANSI, NG none, 7E none and ASCII characters. Line 32,
// the birth date, is not read: hosts fill it unreliably, and the caller
// chooses whether the board learns a birthday. A file that is not one (too
// few lines, a port it cannot be, a number line without a number, no name)
// gives nothing, and `problem` says why.
std::optional<DropFileCaller> ParseDoorSys(std::string_view bytes, std::string& problem);

}  // namespace natal

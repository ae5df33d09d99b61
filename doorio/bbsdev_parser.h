// BBSDEV.DRP 1.0, the UTF-8 drop file ENiGMA½ writes (19 lines).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorio/drop_file_parser.h"

namespace natal {

// Line 2 the comm type (STDIO the caller on standard I/O, LOCAL or 0 a
// local caller; any other the sysop names the line with NATAL_COM1), 4
// the caller's name, 8 ANSI (yes), 12 the character set, an IANA name in
// any case (CP437 and IBM437, UTF-8, US-ASCII and their aliases; an
// unknown one is CP437 with a line for the sysop), 17 the access level
// (held at the 16-bit limits). The file gives no minutes the door can
// count (the host logs the caller off itself), so the caller has the most
// the kit holds. A file that is not one (fewer than 12 lines, no name, an
// access level that is no number) gives nothing, and `problem` says why.
std::optional<DropFileCaller> ParseBbsdevDrp(std::string_view bytes, std::string& problem);

// The caller's set an IANA character-set name stands for, any case;
// nothing for a name the door does not know.
std::optional<CallerCharset> CharsetOfIanaName(std::string_view name);

}  // namespace natal

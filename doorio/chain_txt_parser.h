// CHAIN.TXT, WWIV's drop file (31 lines), also written by Synchronet,
// Mystic, Envy and Talisman.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorio/drop_file_parser.h"

namespace natal {

// Line 3 the real name (blank: line 2, the alias), 11 the security level
// (held at the 16-bit limits), 14 ANSI (1), 15 remote (0 a local caller),
// 16 the time allowed in seconds (the minutes left are whole minutes of
// it, held at the 16-bit limit), 21 the speed ("KB" for a local caller),
// 22 the COM port: a remote caller is behind NATAL_COM<port>, COM1 for
// port 0. A file that is not one (too few lines, a number line without a
// number, a port beyond COM4, no name) gives nothing, and `problem` says
// why.
std::optional<DropFileCaller> ParseChainTxt(std::string_view bytes, std::string& problem);

// Line 16's seconds: a whole number, spaces around it allowed, a fraction
// after a dot dropped; nothing for any other text. The kind's signature
// reads the line the same way.
std::optional<long long> ChainTxtSeconds(std::string_view line);

}  // namespace natal

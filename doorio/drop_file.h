// The drop file into the caller's state: DORINFO1.DEF from the QuickBBS
// directory, or the file the host named with -D (DOOR32.SYS or a DORINFO
// file); the caller's line is opened for a remote caller.
#pragma once

#include <string_view>

namespace natal {

struct DoorIo;

// Reads DORINFO1.DEF from `directory` into the caller state (exit 5 when it
// is missing) and opens the caller's port for a remote caller.
void ReadDropFile(DoorIo& io, std::string_view directory);

enum class DropFileKind { kDorinfo, kDoor32 };
// Reads the drop file the host named with -D: a name ending in DOOR32.SYS
// (any case) as DOOR32.SYS, whose comm type and handle name the caller's
// line unless NATAL_COM1 is set; any other name as a DORINFO file. A file
// that is missing, unreadable or (DOOR32.SYS) garbled ends the program with
// exit code 5 after one line naming it.
DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path);

}  // namespace natal

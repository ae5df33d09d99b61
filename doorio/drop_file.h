// The drop file into the caller's state: DORINFO1.DEF from the QuickBBS
// directory, or the file the host named with -D (DOOR32.SYS or a DORINFO
// file); the caller's line is opened for a remote caller.
#pragma once

#include <string_view>

#include "doorio/drop_file_parser.h"

namespace natal {

struct DoorIo;

// Reads DORINFO1.DEF from `directory` into the caller state (exit 5 when it
// is missing) and opens the caller's port for a remote caller. With
// `no_quick_bbs` (line 1 of Natal-K.Cfg is empty) it is looked for as ever,
// and a missing one is told as a board without a QuickBBS directory.
void ReadDropFile(DoorIo& io, std::string_view directory, bool no_quick_bbs = false);

// Reads the drop file the host named with -D, of the kind its name or else
// its lines show (DetectDropFileKind). A DOOR32.SYS caller is on COM1: the
// line NATAL_COM1 names when it is set, whatever the comm type, else the
// one the comm type and handle name (none for comm type 0, a local caller).
// A file that is missing, unreadable, of no kind the door can tell or
// (DOOR32.SYS) garbled ends the program with exit code 5 after one line
// naming it.
DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path);

}  // namespace natal

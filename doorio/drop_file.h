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
// its lines show (DetectDropFileKind). A DORINFO caller is where its port
// line says, as in the QuickBBS run. For every other kind the caller is on
// the line NATAL_COM<port> names when it is set, whatever the file says
// (a local caller included); else on the line the file names, where a
// handle that is the door's own standard I/O (not a socket) is standard
// I/O. The file's character set (DOOR.SYS 7E, BBSDEV.DRP) becomes the
// caller's unless `host_named_charset` (--charset wins). A file that is
// missing, unreadable, of no kind the door can tell, garbled, or naming no
// line the door can use ends the program with exit code 5 after one line
// naming it.
DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path, bool host_named_charset = false);

// Whether the caller of the drop file at `path` will be on the door's own
// standard I/O, read before the local screen is opened: there is then
// none. False for a file that cannot be read or used (its run says why).
bool NamedDropFileServesStandardIo(std::string_view path);

}  // namespace natal

// A node's drive Q:, DIR/nodes/<n>/, as the host makes it for each call: its
// own DORINFO1.DEF, SYSINFO.BBS and EXITINFO.BBS, and links to the board's
// USERS.BBS and SYSTEM.LOG; or, for a door of another kind (drop_files.h),
// that kind's drop file alone.
// Node files are made anew for each call (whatever stood in their place, a
// FIFO or a link included, is removed first), so no open of them can block,
// and all inside the node's own folder, never through a link in its place.
#pragma once

#include <sys/types.h>

#include <string>

#include "tools/natal_host/board.h"
#include "tools/natal_host/drop_files.h"

namespace natal::host {

// The nodes folder and each node's: 0755 whatever the umask, so that the
// door (which may run as another user) can always read its drive Q:.
inline constexpr mode_t kNodeFolderMode = 0755;

// Writes node n's drive Q: for this call, and makes its door.out for the
// door's standard output, whose descriptor goes to `output`. The node's
// folder is opened without following a link, and every file made relative
// to it: whatever is no directory at nodes/<n> (a link, a file) is removed
// and a directory 0755 made, with a line in the log. The folder stays open
// on `folder` (close-on-exec), for the door to reach it by. False with
// `err` set, nothing left open.
bool PrepareNode(const Board& board, const NodeCall& call, int* output, int* folder,
                 std::string* err);

}  // namespace natal::host

// The board on disk, as the host lays it out for the door:
//   DIR/door/         Natal-K.Cfg (line 1 "Q:\"), Natal-K.Dat; every node's
//                     door runs here, so all share one birthday file
//   DIR/qbbs/         USERS.BBS and SYSTEM.LOG, the board's one copy
//   DIR/nodes/natal-host.lock  the pid of the host that serves the board
//   DIR/nodes/<n>/    drive Q: of node n's door: its own DORINFO1.DEF,
//                     SYSINFO.BBS and EXITINFO.BBS, and links to the board's
//                     USERS.BBS and SYSTEM.LOG; or, for a DOOR32 door, its
//                     DOOR32.SYS alone
// Node files are made anew for each call (whatever stood in their place, a
// FIFO or a link included, is removed first), so no open of them can block,
// and all inside the node's own folder, never through a link in its place.
#pragma once

#include <string>

#include "tools/natal_host/login.h"

namespace natal::host {

struct Board {
  std::string dir;         // absolute
  std::string board_name;  // Natal-K.Cfg line 3, for the drop file
  std::string door_dir() const { return dir + "/door"; }
  std::string qbbs_dir() const { return dir + "/qbbs"; }
  std::string node_dir(int node) const { return dir + "/nodes/" + std::to_string(node); }
};

// Checks the board's layout and creates what QuickBBS itself would have
// (an empty USERS.BBS or SYSTEM.LOG, the nodes folder). Returns an empty
// text and fills `board`, or a one-line reason it cannot be used.
std::string OpenBoard(const std::string& dir, Board& board);

// One host per board: a second would give its callers the first's node
// numbers and make its node files over theirs. Takes an flock of
// DIR/nodes/natal-host.lock, which holds the pid, for the process's life
// (the kernel lets go of it when the process ends, however it ends, so a
// crashed host leaves nothing stuck). Returns the descriptor, or -1 with
// `error` naming the host that has the board.
int LockBoard(const Board& board, std::string& error);

// Finds the caller in USERS.BBS or appends a zero-filled 158-byte record
// for them, under an fcntl lock of the whole file (another host or a
// sysop's tool may write it too), and sets `record_number` (from 1). The
// file is scanned before the lock is taken; under it only what changed
// since is read. Part of a record at the end of the file (a write cut
// short) is cut off under the lock. The lock is waited for; a signal ends
// the wait with an error. The record is on disk on return. Returns an
// empty text or the error.
std::string KeepUserRecord(const Board& board, const std::string& name, int& record_number);

// The drop file a node's door is given.
enum class DropKind {
  kQuickBbs,  // DORINFO1.DEF and the QuickBBS files; the door's line is filtered
  kDoor32,    // DOOR32.SYS alone; the door gets the caller's telnet socket
};

struct NodeCall {
  int node = 0;
  CallerAnswers caller;
  int minutes = 60;
  int security_level = 10;
  DropKind drop = DropKind::kQuickBbs;
  int user_record = 0;  // the caller's record number in USERS.BBS
};

// Writes node n's drive Q: for this call, and makes its door.out for the
// door's standard output, whose descriptor goes to `output`. The node's
// folder is opened without following a link, and every file made relative
// to it: whatever is no directory at nodes/<n> (a link, a file) is removed
// and a directory 0755 made, with a line in the log. Returns an empty text
// or the error.
std::string PrepareNode(const Board& board, const NodeCall& call, int& output);

// The drop file's twelve lines for the call, CR LF ended.
std::string DropFileText(const Board& board, const NodeCall& call);
// DOOR32.SYS revision 1 for the call: a telnet socket on descriptor 3.
std::string Door32Text(const NodeCall& call);
inline constexpr int kDoorLineFd = 3;

}  // namespace natal::host

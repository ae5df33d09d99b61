// The board on disk, as the host lays it out for the door:
//   DIR/door/         Natal-K.Cfg (line 1 "Q:\"), Natal-K.Dat; every node's
//                     door runs here, so all share one birthday file
//   DIR/qbbs/         USERS.BBS and SYSTEM.LOG, the board's one copy
//                     (user_file.h keeps USERS.BBS)
//   DIR/nodes/natal-host.lock  the pid of the host that serves the board
//   DIR/nodes/<n>/    drive Q: of node n's door (node_files.h)
#pragma once

#include <string>

namespace natal::host {

struct Board {
  std::string dir;         // absolute
  std::string board_name;  // Natal-K.Cfg line 3, for the drop file
  std::string door_dir() const { return dir + "/door"; }
  std::string qbbs_dir() const { return dir + "/qbbs"; }
  std::string node_dir(int node) const { return dir + "/nodes/" + std::to_string(node); }
};

// Checks the board's layout and creates what QuickBBS itself would have
// (an empty USERS.BBS or SYSTEM.LOG, the nodes folder), and fills `board`.
// False with `err` the one-line reason it cannot be used.
bool OpenBoard(const std::string& dir, Board* board, std::string* err);

// One host per board: a second would give its callers the first's node
// numbers and make its node files over theirs. Takes an flock of
// DIR/nodes/natal-host.lock, which holds the pid, for the process's life
// (the kernel lets go of it when the process ends, however it ends, so a
// crashed host leaves nothing stuck), and sets `fd`. False with `err`
// naming the host that has the board.
bool LockBoard(const Board& board, int* fd, std::string* err);

}  // namespace natal::host

// The board on disk, as the host lays it out for the door:
//   DIR/door/         Natal-K.Cfg (line 1 "Q:\"), Natal-K.Dat; every node's
//                     door runs here, so all share one birthday file
//   DIR/qbbs/         USERS.BBS and SYSTEM.LOG, the board's one copy
//   DIR/nodes/<n>/    drive Q: of node n's door: its own DORINFO1.DEF,
//                     SYSINFO.BBS and EXITINFO.BBS, and links to the board's
//                     USERS.BBS and SYSTEM.LOG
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

// "JOHN dOE" -> "John Doe": how QuickBBS and the door write names.
std::string ProperName(const std::string& name);

// Finds the caller in USERS.BBS or appends a zero-filled 158-byte record
// for them, under an fcntl lock of the whole file (another host or a
// sysop's tool may write it too). Returns an empty text or the error.
std::string KeepUserRecord(const Board& board, const std::string& name);

struct NodeCall {
  int node = 0;
  CallerAnswers caller;
  int minutes = 60;
  int security_level = 10;
};

// Writes node n's drive Q: for this call. Returns an empty text or the error.
std::string PrepareNode(const Board& board, const NodeCall& call);

// The drop file's twelve lines for the call, CR LF ended.
std::string DropFileText(const Board& board, const NodeCall& call);

}  // namespace natal::host

// The drop files the host can give a node's door, one kind per host it
// stands in for (--drop): QuickBBS's DORINFO1.DEF with its QuickBBS files,
// DOOR32.SYS, the GAP DOOR.SYS most hosts write, WWIV's CHAIN.TXT and
// ENiGMA's BBSDEV.DRP, each written as those hosts write it, and how each
// kind hands the door its caller.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/natal_host/board.h"
#include "tools/natal_host/login.h"

namespace natal::host {

enum class DropKind { kQuickBbs, kDoor32, kDoorSys, kChain, kBbsdev };

// How the caller reaches the door.
enum class DoorLine {
  kFiltered,  // one end of a socket pair on descriptor 3 (NATAL_COM1=fd:3);
              // the host takes out the telnet commands
  kSocket,    // the caller's telnet socket itself on descriptor 3
  kStdio,     // the socket pair's end as the door's standard input and output
};

struct DropKindInfo {
  DropKind kind;
  std::string_view option;  // --drop's value
  std::string_view file;    // the drop file, made in upper case in the node's folder
  DoorLine line;
  bool named = true;             // given to the door with -D (else found on drive Q:)
  bool charset_in_file = false;  // the file names the caller's set: no --charset
};

// Every kind, in the order --help names them.
std::span<const DropKindInfo> DropKinds();
const DropKindInfo& InfoOf(DropKind kind);

struct NodeCall {
  int node = 0;
  CallerAnswers caller;
  int minutes = 60;
  int security_level = 10;
  DropKind drop = DropKind::kQuickBbs;
  int user_record = 0;  // the caller's record number in USERS.BBS
};

inline constexpr int kDoorLineFd = 3;

// The drop file of the call's kind, CR LF ended.
std::string DropText(const Board& board, const NodeCall& call);

// Each kind's lines.
std::string DorinfoText(const Board& board, const NodeCall& call);
// Revision 1: a telnet socket on descriptor 3.
std::string Door32Text(const NodeCall& call);
// 52 lines; line 1 COM1:, the caller behind NATAL_COM1.
std::string DoorSysText(const Board& board, const NodeCall& call);
// 31 lines; remote on COM port 1, the time allowed in seconds.
std::string ChainText(const Board& board, const NodeCall& call);
// 19 lines, UTF-8; the caller on standard I/O, line 12 the caller's set.
std::string BbsdevText(const Board& board, const NodeCall& call);

}  // namespace natal::host

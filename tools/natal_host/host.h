// natal-host: a small stand-in for QuickBBS that serves callers over telnet.
// One process, one poll() loop: every caller is a node with its telnet
// socket and, once they have given their name, a Natal-K child on a socket
// pair. The loop filters bytes between the two, reaps doors through a
// signalfd (so no zombie stays) and ends cleanly on SIGTERM, SIGINT or SIGHUP.
#pragma once

#include <string>

#include "tools/natal_host/board.h"

namespace natal::host {

inline constexpr int kMaxNodes = 250;

struct HostOptions {
  std::string listen_address = "127.0.0.1";  // a numeric address or a name
  int port = 2323;                           // 0: any free port, logged once bound
  std::string board_dir = "board";
  std::string door_path;  // empty: Natal-K beside natal-host
  bool utf8 = false;
  int minutes = 60;
  int security_level = 10;
  int per_address = 4;  // calls at once from one address
  DropKind drop = DropKind::kQuickBbs;
};

// Fills `options` from the command line; returns an empty text, or a
// one-line error ("help" for --help, "version" for --version).
std::string ParseHostOptions(int argc, char** argv, HostOptions& options);

inline constexpr const char* kUsage =
    "usage: natal-host [--listen ADDRESS:PORT] [--board DIR] [--door PATH] [--utf8]\n"
    "                  [--minutes N] [--per-address N] [--drop quickbbs|door32]\n"
    "       natal-host --help | --version\n"
    "See natal-host(1).";

// Runs the host until SIGTERM, SIGINT or SIGHUP; returns the process exit code.
int RunHost(const HostOptions& options);

}  // namespace natal::host

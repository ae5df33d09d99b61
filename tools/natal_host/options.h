// natal-host's command line: what the sysop may set, and the one parse of it.
#pragma once

#include <string>

#include "tools/natal_host/drop_files.h"

namespace natal::host {

inline constexpr int kMaxNodes = 250;

struct HostOptions {
  enum class Request { kRun, kHelp, kVersion };
  Request request = Request::kRun;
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

// Fills `options` from the command line (--help and --version set its
// request); false with a one-line `err` for a line that cannot be used.
bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* err);

inline constexpr const char* kUsage =
    "usage: natal-host [--listen ADDRESS:PORT] [--board DIR] [--door PATH] [--utf8]\n"
    "                  [--minutes N] [--per-address N]\n"
    "                  [--drop quickbbs|door32|doorsys|chain|bbsdev]\n"
    "       natal-host --help | --version\n"
    "See natal-host(1).";

}  // namespace natal::host

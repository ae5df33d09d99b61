// natal-host: a small stand-in for QuickBBS that serves callers over telnet.
// One process, one poll() loop: every caller is a node with its telnet
// socket and, once they have given their name, a Natal-K child on a socket
// pair. The loop (host.cc) hands each ready descriptor to its room: the
// calls taken or refused (admission.h), the bytes between caller and door
// (node_io.h), the door's start, reports and end (door_life.h). It reaps
// doors through a signalfd (so no zombie stays) and ends cleanly on
// SIGTERM, SIGINT or SIGHUP.
#pragma once

#include "tools/natal_host/options.h"

namespace natal::host {

// Runs the host until SIGTERM, SIGINT or SIGHUP; returns the process exit code.
int RunHost(const HostOptions& options);

}  // namespace natal::host

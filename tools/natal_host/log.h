// The host's log: one line per event on standard error.
#pragma once

#include <string>

namespace natal::host {

// Writes "natal-host: LINE" whole, in one write, so that lines of many nodes
// (and of the doors' own processes before their exec) never mix.
void Log(const std::string& line);

}  // namespace natal::host

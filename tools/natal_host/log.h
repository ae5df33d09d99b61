// The host's log: one line per event on standard error, each with its local
// time in ISO 8601 (2026-12-23T14:05:06+01:00), unless standard error is the
// systemd journal, which stamps every line itself.
#pragma once

#include <ctime>
#include <string>

namespace natal::host {

// Writes "TIME natal-host: LINE" whole, in one write, so that lines of many
// nodes (and of the doors' own processes before their exec) never mix.
void Log(const std::string& line);

// The line as Log writes it at `now`; no time for the journal.
std::string LogLine(const std::string& line, std::time_t now, bool journal);

// Whether standard error is the journal: JOURNAL_STREAM names its device
// and inode ("DEV:INO"), and only that stream is (a stream redirected since
// keeps the variable but is a file or a pipe of its own).
bool StandardErrorIsJournal();

}  // namespace natal::host

// The board's USERS.BBS as the host keeps it: one 158-byte record per
// caller's name, found or appended before the door runs, so that the door's
// flag step finds the caller.
#pragma once

#include <string>

#include "tools/natal_host/board.h"

namespace natal::host {

// Finds the caller in USERS.BBS or appends a zero-filled 158-byte record
// for them, under an fcntl lock of the whole file (another host or a
// sysop's tool may write it too), and sets `record_number` (from 1). The
// file is scanned before the lock is taken; under it only what changed
// since is read. Part of a record at the end of the file (a write cut
// short) is cut off under the lock. The lock is waited for; a signal ends
// the wait with an error. The record is on disk on return. False with
// `err` set.
bool KeepUserRecord(const Board& board, const std::string& name, int* record_number,
                    std::string* err);

}  // namespace natal::host

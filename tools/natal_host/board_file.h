// The board's own files (Natal-K.Cfg, USERS.BBS, SYSTEM.LOG, the lock),
// opened as the door opens its files: through the platform's open of a
// regular file, which never waits (a FIFO or a device put in a file's place
// would otherwise hold the host in open() for good) and opens nothing but a
// regular file. What keeps a file from opening is said as the sysop needs
// it: the whole path, and for a file this user may not use, who runs the
// host and what to change.
#pragma once

#include <string>

namespace natal::host {

// Opens the file at `path` (a host path, taken as it is) with these open(2)
// flags; sets `fd` (close-on-exec). False with `err` naming the file and
// why it does not open.
bool OpenBoardFile(const std::string& path, int flags, int* fd, std::string* err);

// Why `path` cannot be opened with `flags` as this user, judged from what is
// on disk ("PATH: not a regular file", "PATH cannot be written by user
// natal: chown natal PATH, ..."); `dos_error`, the number the open failed with,
// for what the disk does not show. A file or folder this user may not use
// is said as the door says its own (platform's RunningUser).
std::string BoardFileProblem(const std::string& path, int flags, int dos_error);

// "what: the errno's text", for a failure that names its own cause.
std::string Reason(const std::string& what, int err);

}  // namespace natal::host

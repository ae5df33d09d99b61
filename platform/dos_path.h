// DOS file names on a Linux file system.
//
// A file name in the programs is a DOS-style text. It becomes a host path
// only when a file is opened, searched for or created:
//  1. cut to 79 characters; an embedded NUL ends the name;
//  2. `\` and `/` are both separators; a leading separator is an absolute
//     host path;
//  3. a leading drive `X:` is the host directory named by NATAL_DRIVE_X
//     (upper-case letter); a drive with no mapping does not exist (error 3);
//  4. each component is matched against its directory's entries without
//     regard to the case of A-Z: an exact match wins, else the first
//     case-insensitive match in byte order; with no match the component is
//     used as spelled, so a created file keeps the program's spelling.
#pragma once

#include <string>
#include <string_view>

namespace natal {

inline constexpr std::size_t kDosNameLimit = 79;

struct HostPath {
  std::string path;  // the host path, valid when error == 0
  int error = 0;     // DOS error number: 3 for an unmapped drive
};

// Translates a DOS name as described above. An empty name is the current
// directory (".").
HostPath ResolveDosName(std::string_view dos_name);

// The DOS directory search with every attribute allowed: true when any entry
// (file, directory, device) matches the first 79 characters of the name,
// wildcards `*` and `?` in the last component included. A failed search is
// false.
bool FileExists(std::string_view dos_name);

// True when the directory can be entered (exists, is a directory, may be
// searched). An empty name is the current directory, always enterable.
bool DosDirectoryEnterable(std::string_view dos_name);

// True when the process's current directory can be read back.
bool CurrentDirectoryReadable();

// The open of a DOS name, shared by the typed and text files.
struct OpenedFile {
  int fd = -1;    // the descriptor (close-on-exec), or -1
  int error = 0;  // DOS error number when fd is -1
  std::string host_path;
};
// Resolves the name and opens it with these open(2) flags and creation mode.
// The open never blocks, and only a regular file opens: a directory, a
// FIFO, a socket or a device is error 5 at once (DOS refuses a directory as
// a file). ENOENT is 2 when the directory on the way exists and 3 when it
// does not.
OpenedFile OpenDosFile(std::string_view dos_name, int flags, unsigned mode = 0666);
// The same open of a host path taken as it is (no DOS name rules).
OpenedFile OpenRegularHostFile(const std::string& host_path, int flags, unsigned mode = 0666);
// A file's descriptor moved above 0, 1 and 2 (the original is closed), so
// a file opened while standard input or output is closed never takes its
// place: the screen's text must not go into a data file, nor a file be read
// as keys. Returns the new descriptor, or -1 with errno set (the original
// closed as well).
int KeepClearOfStandardIo(int fd);
// The DOS number of a failed open or create of `host_path`, with ENOENT told
// apart as above.
int DosOpenError(int err, const std::string& host_path);

}  // namespace natal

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

#include <cstdint>
#include <string>
#include <string_view>

namespace natal {

class RunTimeError;

inline constexpr std::size_t kDosNameLimit = 79;

struct HostPath {
  std::string path;  // the host path, valid when error == 0
  int error = 0;     // DOS error number: 3 for an unmapped drive
};

// The name starts with a drive, `X:` (a letter of either case).
constexpr bool HasDosDrive(std::string_view dos_name) {
  return dos_name.size() >= 2 && dos_name[1] == ':' &&
         ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'));
}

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

// For the sysop: "drive Q: has no mapping: set NATAL_DRIVE_Q to the host
// directory that stands for it" when the name starts with a drive whose
// NATAL_DRIVE_X is unset or empty; else empty.
std::string UnmappedDriveAdvice(std::string_view dos_name);
// The user the program runs as, for the sysop: "user bbs" (the effective
// user), or "uid 1234" when it has no name.
std::string RunningUser();

// For the sysop: why the directory cannot be entered, naming the host path
// as the host spells it (the drive advice above, "/srv/qbbs does not
// exist", "... is not a directory", "... cannot be entered by user bbs");
// empty when it can be entered.
std::string DirectoryProblem(std::string_view dos_name);

// The host path a DOS name stands for, made absolute, as the sysop is shown
// it (the on-disk spelling of what exists); the name itself on a drive
// with no mapping.
std::string ShownHostPath(std::string_view dos_name);
// For the sysop: what keeps the file `dos_name` from being opened for
// reading and writing by the running user, and the fix ("/srv/door/Natal-K.Dat
// cannot be written by user bbs: chown bbs /srv/door/Natal-K.Dat, or give
// that user write access to it", "... does not exist", "... is not a
// regular file"); empty when nothing is seen to be wrong.
std::string ReadWriteProblem(std::string_view dos_name);
// For the sysop, beside an "access denied" on the file `dos_name` (a DOS
// name or a host path): the file with its directory, the running user and
// the fix, whether the file cannot be written or, missing, cannot be
// created in its directory; empty when nothing is seen to be wrong (or the
// name is no file's, such as a port's).
std::string AccessDeniedAdvice(std::string_view dos_name);

// What the sysop reads beside a run-time error's report: its own cause,
// else for access denied the advice above, else the advice for a file on a
// drive with no mapping, else nothing.
std::string RunTimeErrorCause(const RunTimeError& error);

// True when the process's current directory can be read back.
bool CurrentDirectoryReadable();

// The open of a DOS name, shared by the typed and text files.
struct OpenedFile {
  int fd = -1;    // the descriptor (close-on-exec), or -1
  int error = 0;  // DOS error number when fd is -1
  std::string host_path;
  std::int64_t size = 0;  // the file's size at the open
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

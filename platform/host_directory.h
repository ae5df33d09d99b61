// A directory a host names on the command line for the files a program
// makes for it (a BBS's text directory, a web server's document root).
//
// It is opened once, before the program enters any other directory, so a
// relative name is the host's, from where it started the program. Each file
// is written whole beside its final name as an unnamed file, synced, given
// a temporary name and renamed over the final one: a reader (a caller's
// logon, a web server) sees the old file or the new one, never a part. A
// run killed between the naming and the rename leaves
// `NAME.new-<pid>-<n>`, which the next replacement of NAME removes once
// that process is gone. New files get 0666 less the umask (0644 by the
// usual 022); a link standing at the final name is replaced, not followed.
#pragma once

#include <string>
#include <string_view>

namespace natal {

class HostDirectory {
 public:
  HostDirectory() = default;
  ~HostDirectory();
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  // Opens the directory at `host_path` (as the host spells it) and checks
  // that this user may make files in it. Empty on success, else the one
  // line for the sysop: the directory (called `what`, "the bulletin
  // directory"), what is wrong and, where this user lacks the right, who
  // the user is.
  std::string Open(const std::string& host_path, std::string_view what);
  const std::string& host_path() const { return host_path_; }

  // Makes `name` in the directory hold exactly `bytes`, as said above.
  // Throws RunTimeError with the DOS number (101 for a full disk) naming
  // the file; the old file, if any, is then left as it was.
  void ReplaceFile(std::string_view name, std::string_view bytes);

 private:
  int fd_ = -1;
  std::string host_path_;
};

}  // namespace natal

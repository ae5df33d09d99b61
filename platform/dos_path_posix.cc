#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name as DOS sees it: the first 79 characters, up to an embedded NUL.
std::string_view DosCut(std::string_view name) {
  name = name.substr(0, kDosNameLimit);
  return name.substr(0, name.find('\0'));
}

std::string Join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

// Calls `visit` with each entry name of `dir` ("" is the current directory)
// but "." and "..". False when the directory cannot be read.
template <typename Visit>
bool ForEachEntry(const std::string& dir, Visit visit) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  while (dirent* entry = readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(name);
  }
  closedir(stream);
  return true;
}

// The first case-insensitive match in byte order among `names`, or none.
std::optional<std::string> FoldedMatch(const std::vector<std::string>& names,
                                       std::string_view component) {
  std::optional<std::string> best;
  for (const std::string& name : names) {
    if (SameIgnoringCase(name, component) && (!best || name < *best)) best = name;
  }
  return best;
}

// Directory listings kept for the run, so the QuickBBS directory is not
// read again for every file the door opens in it. A listing answers a
// look-up on its own while the directory's change time is unchanged (an
// entry added, removed or renamed changes it, and so does a change of its
// permissions), and only when the directory was last changed well before it
// was listed: a change in the same tick of the file system's clock could
// leave the time as it was. Any listing, settled or not, also serves as a
// hint for the open of an existing file: the open itself tells whether the
// name still holds, and one that fails is looked up afresh.
struct Listing {
  std::string dir;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  bool settled = false;
  std::vector<std::string> names;
};

constexpr std::size_t kListingsKept = 8;
constexpr time_t kSettledSeconds = 2;

std::vector<Listing>& Listings() {
  static std::vector<Listing> listings;
  return listings;
}

bool SameVersion(const Listing& listing, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino &&
         listing.changed.tv_sec == st.st_ctim.tv_sec &&
         listing.changed.tv_nsec == st.st_ctim.tv_nsec;
}

std::vector<Listing>::iterator FindListing(const std::string& dir) {
  std::vector<Listing>& listings = Listings();
  return std::find_if(listings.begin(), listings.end(),
                      [&](const Listing& listing) { return listing.dir == dir; });
}

// The kept listing of `dir` when it is settled and still current; else
// nullptr (and a stale one is dropped).
const Listing* CurrentListing(const std::string& dir) {
  const auto it = FindListing(dir);
  if (it == Listings().end() || !it->settled) return nullptr;
  struct stat st;
  if (stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && SameVersion(*it, st)) return &*it;
  Listings().erase(it);
  return nullptr;
}

// Any kept listing of `dir`, looked at without a system call.
const Listing* HintListing(const std::string& dir) {
  const auto it = FindListing(dir);
  return it == Listings().end() ? nullptr : &*it;
}

void ForgetListing(const std::string& dir) {
  if (const auto it = FindListing(dir); it != Listings().end()) Listings().erase(it);
}

// Lists `dir` and keeps the listing, marked settled when the directory has
// settled.
std::vector<std::string> ListDirectory(const std::string& dir) {
  struct stat before;
  const bool stated = stat(dir.empty() ? "." : dir.c_str(), &before) == 0;
  std::vector<std::string> names;
  const bool listed = ForEachEntry(dir, [&](std::string_view name) { names.emplace_back(name); });
  if (listed && stated) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    ForgetListing(dir);
    std::vector<Listing>& listings = Listings();
    if (listings.size() >= kListingsKept) listings.erase(listings.begin());
    listings.push_back(Listing{dir, before.st_dev, before.st_ino, before.st_ctim,
                               before.st_ctim.tv_sec + kSettledSeconds <= now.tv_sec, names});
  }
  return names;
}

// The spelling of `component` among `names`: the exact name when it is
// there, else the first case-insensitive match in byte order, else the
// component as spelled.
std::string SpellingIn(const std::vector<std::string>& names, std::string_view component) {
  for (const std::string& name : names) {
    if (name == component) return name;
  }
  return FoldedMatch(names, component).value_or(std::string(component));
}

// The on-disk spelling of `component` in `dir`: the exact name when it is
// there, else the first case-insensitive match in byte order, else the
// component as spelled (so a file created from it keeps the program's case).
// `exact_missing`: an open of the name as spelled has just failed, so the
// exact name is not asked for again.
std::string MatchComponent(const std::string& dir, std::string_view component,
                           bool exact_missing = false) {
  if (component == "." || component == "..") return std::string(component);
  if (const Listing* listing = CurrentListing(dir)) return SpellingIn(listing->names, component);
  struct stat st;
  // The exact name needs no directory scan, which keeps large directories
  // cheap for the common case.
  if (!exact_missing && lstat(Join(dir, component).c_str(), &st) == 0) {
    return std::string(component);
  }
  return FoldedMatch(ListDirectory(dir), component).value_or(std::string(component));
}

struct SplitName {
  std::string base;  // "" (relative), "/" or a drive's host directory
  std::vector<std::string_view> components;
  bool trailing_separator = false;
  int error = 0;
};

SplitName Split(std::string_view name) {
  SplitName split;
  if (HasDosDrive(name)) {
    std::string variable = "NATAL_DRIVE_";
    variable += UpperCaseLetter(name[0]);
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') {
      split.error = dos_error::kPathNotFound;
      return split;
    }
    // There is no current directory per drive: "C:FOO" is FOO in C's root.
    split.base = root;
    while (split.base.size() > 1 && split.base.back() == '/') split.base.pop_back();
    name.remove_prefix(2);
  } else if (!name.empty() && IsSeparator(name[0])) {
    split.base = "/";
  }
  split.trailing_separator = !name.empty() && IsSeparator(name.back());
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (end > start) split.components.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return split;
}

// `spelled_missing`: the whole name as spelled has just failed to open
// (ENOENT); where every directory on the way is spelled as named, the last
// component's exact name is then known to be missing.
std::string Resolve(const SplitName& split, bool spelled_missing = false) {
  std::string path = split.base;
  bool as_spelled = true;
  for (std::size_t i = 0; i < split.components.size(); ++i) {
    const std::string_view component = split.components[i];
    const bool last = i + 1 == split.components.size();
    std::string matched = MatchComponent(path, component, spelled_missing && as_spelled && last);
    as_spelled = as_spelled && matched == component;
    path = Join(path, matched);
  }
  if (path.empty()) return ".";
  if (split.trailing_separator && path.back() != '/') path += '/';
  return path;
}

// The path the kept listings spell, without a system call: each component
// as its directory's listing spells it, or as spelled where none is kept.
// None when no listing was used (the spelled name is then all there is).
// `used` receives the directories whose listings were used.
std::optional<std::string> ResolveFromHints(const SplitName& split,
                                            std::vector<std::string>& used) {
  std::string path = split.base;
  for (std::string_view component : split.components) {
    const Listing* listing = component == "." || component == ".." ? nullptr : HintListing(path);
    if (listing) used.push_back(path);
    path = Join(path, listing ? SpellingIn(listing->names, component) : std::string(component));
  }
  if (used.empty()) return std::nullopt;
  if (path.empty()) return ".";
  if (split.trailing_separator && path.back() != '/') path += '/';
  return path;
}

void ForgetListings(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) ForgetListing(dir);
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != text.npos; }

// `*` any run of characters, `?` any one character, letters without case.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = pattern.npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperCaseLetter(pattern[p]) == UpperCaseLetter(name[n]))) {
      ++p;
      ++n;
    } else if (star != pattern.npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string ParentOf(const std::string& host_path) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == path.npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

HostPath ResolveDosName(std::string_view dos_name) {
  const SplitName split = Split(DosCut(dos_name));
  if (split.error != 0) return {"", split.error};
  return {Resolve(split), 0};
}

bool FileExists(std::string_view dos_name) {
  const std::string_view name = DosCut(dos_name);
  // A search needs a name to look for.
  if (name.empty()) return false;
  const SplitName split = Split(name);
  if (split.error != 0) return false;
  if (split.components.empty() || !HasWildcard(split.components.back())) {
    struct stat st;
    // A name the kept listings spell is confirmed by the stat itself.
    std::vector<std::string> used;
    if (const std::optional<std::string> hinted = ResolveFromHints(split, used)) {
      if (stat(hinted->c_str(), &st) == 0) return true;
      ForgetListings(used);
    }
    return stat(Resolve(split).c_str(), &st) == 0;
  }
  SplitName dir = split;
  dir.components.pop_back();
  dir.trailing_separator = false;
  std::string dir_path = Resolve(dir);
  bool found = false;
  const std::string_view pattern = split.components.back();
  ForEachEntry(dir_path, [&](std::string_view entry) {
    if (!found && WildcardMatch(pattern, entry)) found = true;
  });
  return found;
}

bool DosDirectoryEnterable(std::string_view dos_name) {
  if (DosCut(dos_name).empty()) return true;
  const HostPath host = ResolveDosName(dos_name);
  if (host.error != 0) return false;
  struct stat st;
  if (stat(host.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Search permission is what entering needs; AT_EACCESS asks for the
  // effective ids, as chdir would use.
  return faccessat(AT_FDCWD, host.path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string UnmappedDriveAdvice(std::string_view dos_name) {
  const SplitName split = Split(DosCut(dos_name));
  if (split.error != dos_error::kPathNotFound) return {};
  const char drive = UpperCaseLetter(dos_name[0]);
  return std::string("drive ") + drive + ": has no mapping: set NATAL_DRIVE_" + drive +
         " to the host directory that stands for it";
}

std::string RunningUser() {
  const uid_t uid = geteuid();
  if (const passwd* entry = getpwuid(uid); entry != nullptr && entry->pw_name != nullptr) {
    return std::string("user ") + entry->pw_name;
  }
  return "uid " + std::to_string(uid);
}

std::string DirectoryProblem(std::string_view dos_name) {
  if (DosDirectoryEnterable(dos_name)) return {};
  if (std::string advice = UnmappedDriveAdvice(dos_name); !advice.empty()) return advice;
  const std::string host = ResolveDosName(dos_name).path;
  std::string shown = ShownHostPath(dos_name);
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return shown + " does not exist";
    return shown + " cannot be reached by " + RunningUser();
  }
  if (!S_ISDIR(st.st_mode)) return shown + " is not a directory";
  return shown + " cannot be entered by " + RunningUser() + " (no search permission)";
}

std::string ShownHostPath(std::string_view dos_name) {
  const HostPath host = ResolveDosName(dos_name);
  if (host.error != 0) return std::string(DosCut(dos_name));
  std::error_code ignored;
  return std::filesystem::absolute(host.path, ignored).lexically_normal().string();
}

std::string ReadWriteProblem(std::string_view dos_name) {
  if (std::string advice = UnmappedDriveAdvice(dos_name); !advice.empty()) return advice;
  const std::string shown = ShownHostPath(dos_name);
  const std::string host = ResolveDosName(dos_name).path;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return shown + " does not exist";
    return shown + " cannot be reached by " + RunningUser() +
           ": a directory on the way is closed to that user";
  }
  if (!S_ISREG(st.st_mode)) return shown + " is not a regular file";
  const std::string user = RunningUser();
  if (faccessat(AT_FDCWD, host.c_str(), R_OK, AT_EACCESS) != 0) {
    return shown + " cannot be read by " + user + ": chown " + user.substr(user.find(' ') + 1) +
           " " + shown + ", or give that user read access to it";
  }
  if (faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EROFS) return shown + " cannot be written (read-only file system)";
    return shown + " cannot be written by " + user + ": chown " + user.substr(user.find(' ') + 1) +
           " " + shown + ", or give that user write access to it";
  }
  return {};
}

std::string AccessDeniedAdvice(std::string_view dos_name) {
  if (std::string advice = UnmappedDriveAdvice(dos_name); !advice.empty()) return advice;
  const HostPath host = ResolveDosName(dos_name);
  if (host.error != 0) return {};
  const std::string shown = ShownHostPath(dos_name);
  const std::string dir = ParentOf(shown);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const std::string user = RunningUser();
  const std::string name = user.substr(user.find(' ') + 1);
  const bool dir_takes_files = faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  if (lstat(host.path.c_str(), &st) != 0 && errno == ENOENT) {
    if (dir_takes_files) return {};
    return shown + " does not exist, and " + user + " cannot create it in " + dir +
           ": make it for that user (touch " + shown + "; chown " + name + " " + shown +
           "), or chown " + name + " " + dir;
  }
  if (std::string problem = ReadWriteProblem(dos_name); !problem.empty()) return problem;
  if (dir_takes_files) return {};
  // The file is fine: a replacement beside it is what the directory refused.
  return dir + " cannot take a new file for " + user + ": chown " + name + " " + dir +
         ", or give that user write access to it";
}

std::string RunTimeErrorCause(const RunTimeError& error) {
  if (!error.cause().empty()) return error.cause();
  if (error.number() == dos_error::kAccessDenied) return AccessDeniedAdvice(error.what());
  return UnmappedDriveAdvice(error.what());
}

bool CurrentDirectoryReadable() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return true;
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
}

int DosOpenError(int err, const std::string& host_path) {
  if (err == ENOENT) {
    struct stat st;
    const bool parent_there = stat(ParentOf(host_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return DosErrorFromErrno(err, IoDirection::kOpen, parent_there);
  }
  return DosErrorFromErrno(err, IoDirection::kOpen);
}

int KeepClearOfStandardIo(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  return moved;
}

namespace {

// The descriptor of a successful open(2), kept only when it is a regular
// file.
OpenedFile KeepRegularFile(int fd, const std::string& host_path) {
  OpenedFile opened;
  opened.host_path = host_path;
  fd = KeepClearOfStandardIo(fd);
  if (fd < 0) {
    opened.error = DosErrorFromErrno(errno, IoDirection::kOpen);
    return opened;
  }
  // Only a regular file is a DOS file here. Linux opens a directory
  // read-only, where DOS refuses it; a FIFO or a device would block or never
  // end on the first read or write. O_NONBLOCK, which kept the open itself
  // from waiting, stays: a regular file never blocks, flag or not.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    opened.error = dos_error::kAccessDenied;
    return opened;
  }
  opened.fd = fd;
  opened.size = static_cast<std::int64_t>(st.st_size);
  return opened;
}

// open(2) that never waits: a FIFO (or a device) put where a file belongs
// would otherwise hold the program in open() for good, deaf to SIGTERM and
// a hang-up.
int OpenNeverWaiting(const std::string& host_path, int flags, unsigned mode) {
  int fd;
  do {
    fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A failed open's result. A FIFO without a reader (or a socket) refuses a
// non-blocking open for writing: it is no file either.
OpenedFile FailedOpen(const std::string& host_path, int err) {
  OpenedFile opened;
  opened.host_path = host_path;
  opened.error = err == ENXIO ? dos_error::kAccessDenied : DosOpenError(err, host_path);
  return opened;
}

}  // namespace

OpenedFile OpenDosFile(std::string_view dos_name, int flags, unsigned mode) {
  const SplitName split = Split(DosCut(dos_name));
  bool spelled_missing = false;
  if (split.error == 0 && (flags & O_CREAT) == 0 && !split.trailing_separator) {
    // A directory listed before (the QuickBBS directory, for its next file)
    // spells the name without a look at the disk; the open confirms it.
    std::vector<std::string> used;
    if (const std::optional<std::string> hinted = ResolveFromHints(split, used)) {
      const int fd = OpenNeverWaiting(*hinted, flags, mode);
      if (fd >= 0) return KeepRegularFile(fd, *hinted);
      if (errno != ENOENT && errno != ENOTDIR) return FailedOpen(*hinted, errno);
      ForgetListings(used);
    }
    // An exact match wins at every step of the name, so a name that opens
    // as spelled needs no look at any directory: the file is found once.
    std::string spelled = split.base;
    for (std::string_view component : split.components) spelled = Join(spelled, component);
    if (spelled.empty()) spelled = ".";
    const int fd = OpenNeverWaiting(spelled, flags, mode);
    if (fd >= 0) return KeepRegularFile(fd, spelled);
    if (errno != ENOENT && errno != ENOTDIR) return FailedOpen(spelled, errno);
    spelled_missing = errno == ENOENT;
  }
  if (split.error != 0) {
    OpenedFile opened;
    opened.host_path = std::string(DosCut(dos_name));
    opened.error = split.error;
    return opened;
  }
  return OpenRegularHostFile(Resolve(split, spelled_missing), flags, mode);
}

OpenedFile OpenRegularHostFile(const std::string& host_path, int flags, unsigned mode) {
  const int fd = OpenNeverWaiting(host_path, flags, mode);
  if (fd < 0) return FailedOpen(host_path, errno);
  return KeepRegularFile(fd, host_path);
}

}  // namespace natal

// natal-host against callers and doors that do not play along: a caller who
// types without ever reading, more callers than descriptors, a door that
// leaves a process holding its line. The host must stay small, idle and
// serving the others.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/soak_callers.h"
#include "tests/support/fakes.h"
#include "tests/support/host_process.h"
#include "tools/natal_host/telnet_link.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads until `text` has come or `limit` passes.
bool ReadUntil(int fd, const std::string& text, std::chrono::milliseconds limit) {
  std::string seen;
  const auto end = Clock::now() + limit;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

long StatusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// User and system CPU of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);
  }
  return ticks;
}

// A subnegotiation longer than the telnet library keeps must not reach the
// login or the door as keys: the caller is let go instead.
// A FIFO in place of the board's SYSTEM.LOG: the host says so and ends at
// once instead of waiting in open() for a reader that never comes.
TEST(HostLimits, FifoInPlaceOfTheLogEndsTheStartAtOnce) {
  ScopedTempDir dir;
  WriteHostBoard(dir.path() + "/board");
  const std::string log = dir.path() + "/board/qbbs/SYSTEM.LOG";
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
  HostProcess host(dir.path() + "/board");
  EXPECT_TRUE(host.WaitForLog(log + ": not a regular file", std::chrono::seconds(5)));
  const int status = host.Stop(std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// The lock file is the host's own: one that is a link (symbolic or hard)
// to a file elsewhere refuses the start, and that file keeps its bytes.
TEST(HostLimits, LockFileThatIsALinkRefusesTheStart) {
  struct Case {
    const char* what;
    bool hard;
    std::string log;
  } cases[] = {
      {"a symbolic link", false, "nodes/natal-host.lock: not a regular file"},
      {"a hard link", true,
       "nodes/natal-host.lock: not a file of its own (2 hard links to it); remove it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteHostBoard(dir.path() + "/board");
    dir.WriteFile("precious", "keep me\n");
    const std::string lock = dir.path() + "/board/nodes/natal-host.lock";
    std::filesystem::create_directories(dir.path() + "/board/nodes");
    if (c.hard) {
      std::filesystem::create_hard_link(dir.path() + "/precious", lock);
    } else {
      std::filesystem::create_symlink(dir.path() + "/precious", lock);
    }
    HostProcess host(dir.path() + "/board");
    EXPECT_EQ(host.port(), 0);
    EXPECT_TRUE(host.WaitForLog(c.log, std::chrono::seconds(5)));
    const int status = host.Stop(std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(dir.ReadFile("precious"), "keep me\n");
  }
}

// A disk that fills up while a new caller's record is written: the part
// written is cut off at once, not left for the next call to find, and the
// caller is told the door cannot start.
TEST(HostLimits, FullDiskLeavesNoPartOfAUserRecord) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  const std::string before = dir.ReadFile("board/qbbs/USERS.BBS");
  // The file-size limit stands in for the full disk; its signal is ignored,
  // as a disk gives none.
  signal(SIGXFSZ, SIG_IGN);
  HostProcess host(board);
  signal(SIGXFSZ, SIG_DFL);
  ASSERT_NE(host.port(), 0);
  const rlimit full{.rlim_cur = before.size() + 100, .rlim_max = before.size() + 100};
  ASSERT_EQ(prlimit(host.pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  const int caller = Connect(host.port());
  ASSERT_GE(caller, 0);
  for (const char* answer : {"Ann\r", "Lee\r", "Kent\r", "n", "c"}) {
    ASSERT_EQ(send(caller, answer, std::strlen(answer), MSG_NOSIGNAL),
              static_cast<ssize_t>(std::strlen(answer)));
  }
  EXPECT_TRUE(ReadUntil(caller, "the door cannot be started now", 10s));
  close(caller);
  EXPECT_TRUE(host.WaitForLog("/qbbs/USERS.BBS: short write: File too large", 1s));
  EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS"), before);
  EXPECT_EQ(host.Stop(), 0);
}

TEST(HostLimits, OverlongSubnegotiationIsNeverTyped) {
  host::TelnetLink link;
  const std::string typed =
      link.Receive("\xff\xfa\x18" + std::string(100000, 'a') + "\xff\xf0" + "key");
  EXPECT_TRUE(link.failed());
  // A short one is taken out whole and the keys after it pass.
  host::TelnetLink fine;
  EXPECT_EQ(fine.Receive("\xff\xfa\x18" + std::string(100, 'a') + "\xff\xf0" + "key"), "key");
  EXPECT_FALSE(fine.failed());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A caller at the first question who sends and sends but never reads: the
// host's echo, prompts and telnet replies for them must not pile up.
TEST(HostLimits, CallerWhoNeverReadsCannotGrowTheHost) {
  struct Case {
    const char* what;
    std::string unit;  // sent again and again
    std::size_t bytes;
  };
  const Case cases[] = {
      {"Enter at the first name question (a prompt each)", "\r", 4u << 20},
      {"telnet option requests (a refusal each)", "\xff\xfd\x18", 48u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteHostBoard(dir.path() + "/board");
    HostProcess host(dir.path() + "/board");
    ASSERT_NE(host.port(), 0);
    const int fd = Connect(host.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ReadUntil(fd, "first name? ", 5s));
    const long before = StatusKilobytes(host.pid(), "VmRSS");

    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += c.unit;
    std::size_t sent = 0;
    const auto end = Clock::now() + 5s;
    while (sent < c.bytes && Clock::now() < end) {
      pollfd p{fd, POLLOUT, 0};
      // The host has stopped reading: the caller's sending is over.
      if (poll(&p, 1, 300) <= 0) break;
      const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::this_thread::sleep_for(300ms);
    const long after = StatusKilobytes(host.pid(), "VmRSS");
    if (kAddressSanitizer) {
      // The sanitizer's quarantine keeps freed memory, so the size says
      // nothing there; that the host stopped taking the bytes still does.
      EXPECT_LT(sent, c.bytes);
    } else {
      EXPECT_LT(after - before, 16 * 1024)
          << "host grew from " << before << " kB to " << after << " kB after " << sent << " bytes";
    }
    close(fd);
    EXPECT_EQ(host.Stop(), 0);
  }
}

// Out of descriptors, the listener stays readable with callers waiting: the
// host must wait for a free node rather than spin, and serve again after.
TEST(HostLimits, OutOfDescriptorsTheHostWaitsAndServesAgain) {
  ScopedTempDir dir;
  WriteHostBoard(dir.path() + "/board");
  HostProcess host(dir.path() + "/board", {"--per-address", "250"});
  ASSERT_NE(host.port(), 0);
  rlimit old{};
  ASSERT_EQ(prlimit(host.pid(), RLIMIT_NOFILE, nullptr, &old), 0);
  // Room for the host's own descriptors and a few callers.
  const rlimit few{.rlim_cur = 12, .rlim_max = old.rlim_max};
  ASSERT_EQ(prlimit(host.pid(), RLIMIT_NOFILE, &few, nullptr), 0);

  std::vector<int> callers;
  for (int i = 0; i < 16; ++i) {
    const int fd = Connect(host.port());
    ASSERT_GE(fd, 0);
    callers.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);  // the host takes what it can
  const long ticks = CpuTicks(host.pid());
  std::this_thread::sleep_for(1500ms);
  // Half the time would be a loop that never blocks; an idle host uses none.
  EXPECT_LT(CpuTicks(host.pid()) - ticks, sysconf(_SC_CLK_TCK) * 3 / 4)
      << "the host spins while out of descriptors";
  EXPECT_TRUE(host.WaitForLog("cannot take a call now", 1s));

  for (int fd : callers) close(fd);
  const int late = Connect(host.port());
  ASSERT_GE(late, 0);
  EXPECT_TRUE(ReadUntil(late, "first name? ", 10s)) << "no service once descriptors are free";
  close(late);
  EXPECT_EQ(host.Stop(), 0);
}

// A TCP connection to the host from `source`, a loopback address, or -1
// when it is not made within `limit`.
int ConnectFrom(int port, const char* source, std::chrono::microseconds limit) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval wait{.tv_sec = limit.count() / 1000000, .tv_usec = limit.count() % 1000000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One address opens socket after socket and never reads: its refusals must
// not fill the host's descriptors, nor its log, and a caller from another
// address is served as if nothing happened.
TEST(HostLimits, FloodFromOneAddressShutsOutNoOther) {
  ScopedTempDir dir;
  WriteHostBoard(dir.path() + "/board");
  HostProcess host(dir.path() + "/board");
  ASSERT_NE(host.port(), 0);
  rlimit old{};
  ASSERT_EQ(prlimit(host.pid(), RLIMIT_NOFILE, nullptr, &old), 0);
  const rlimit usual{.rlim_cur = 1024, .rlim_max = old.rlim_max};
  ASSERT_EQ(prlimit(host.pid(), RLIMIT_NOFILE, &usual, nullptr), 0);
  // The flood keeps its last 2000 sockets open, more than the host has.
  constexpr std::size_t kKept = 2000;
  rlimit mine{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &mine), 0);
  if (mine.rlim_max < kKept + 100) GTEST_SKIP() << "too few descriptors for the flood here";
  mine.rlim_cur = std::max<rlim_t>(mine.rlim_cur, kKept + 100);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &mine), 0);

  std::atomic<bool> flooding = true;
  std::atomic<int> opened = 0;
  std::thread flood([&] {
    std::vector<int> kept(kKept, -1);
    for (std::size_t i = 0; flooding; i = (i + 1) % kKept) {
      if (kept[i] >= 0) close(kept[i]);
      kept[i] = ConnectFrom(host.port(), "127.0.0.1", 200ms);
      if (kept[i] >= 0) ++opened;
    }
    for (int fd : kept) {
      if (fd >= 0) close(fd);
    }
  });
  // Far beyond the host's 1024 descriptors, however slow the machine: the
  // flood runs until it has opened that many, the host's log read
  // meanwhile, so that only the host can keep the caller waiting.
  constexpr int kBeyondTheLimit = 1024 + 200;
  const auto flood_limit = Clock::now() + 60s;
  while (opened < kBeyondTheLimit && Clock::now() < flood_limit) {
    host.WaitForLog("no such line", 100ms);
  }
  // And a while longer, so the host is shut in the flood, not at its edge.
  host.WaitForLog("no such line", 500ms);
  const auto start = Clock::now();
  const int other = ConnectFrom(host.port(), "127.0.0.2", 10s);
  const bool served = other >= 0 && ReadUntil(other, "first name? ", 15s);
  const auto waited = Clock::now() - start;
  flooding = false;
  flood.join();
  if (other >= 0) close(other);
  ASSERT_TRUE(served);
  EXPECT_GT(opened, 1024) << "the flood never reached the host's limit";
  // Served in a few milliseconds on an idle machine; a host shut out by
  // the flood answers only when its held refusals time out, seconds later.
  // A second keeps a loaded machine from failing the test.
  EXPECT_LT(waited, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                        << " ms to the first question, " << opened << " flood sockets";

  EXPECT_EQ(host.Stop(), 0);
  int refusal_lines = 0;
  bool counted = false;
  for (const std::string& line : host.log()) {
    if (line.find("refused") == std::string::npos) continue;
    ++refusal_lines;
    counted |= line.find(" refused from 127.0.0.1") != std::string::npos;
  }
  EXPECT_LT(refusal_lines, 10) << "a line per refused socket";
  EXPECT_TRUE(counted) << "no count of the refusals";
}

// A door that ends but leaves a process holding its line: the host must
// still say goodbye to the caller and go on serving, not wait for that end.
TEST(HostLimits, DoorThatLeavesItsLineHeldStillEndsTheCall) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  const std::string door = dir.path() + "/door.sh";
  std::ofstream(door) << "#!/bin/sh\n"
                         "printf 'door here\\r\\n' >&3\n"
                         "sleep 30 </dev/null >/dev/null 2>&1 &\n"
                         "echo $! > \"$NATAL_DRIVE_Q/holder.pid\"\n"
                         "exit 4\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  HostProcess host(board, {"--door", door});
  ASSERT_NE(host.port(), 0);
  std::vector<ScriptedCaller> callers;
  callers.emplace_back("Held", std::vector<CallStep>{{"first name? ", "Held\r"},
                                                     {"last name? ", "Line\r"},
                                                     {"calling from? ", "Here\r"},
                                                     {"colours (Y/n)? ", "y"},
                                                     {"(u/C/a)? ", "\r"},
                                                     {"door here", ""},
                                                     {"Back at the host", ""}});
  const bool ended = RunCallers(host.port(), callers, 10s);
  pid_t holder = 0;
  std::ifstream(board + "/nodes/1/holder.pid") >> holder;
  EXPECT_TRUE(ended) << callers[0].seen;
  EXPECT_TRUE(host.WaitForLog("Held Line: Natal-K ended with exit code 4", 1s));
  // The host still takes calls.
  const int next = Connect(host.port());
  ASSERT_GE(next, 0);
  EXPECT_TRUE(ReadUntil(next, "first name? ", 5s));
  close(next);
  EXPECT_EQ(host.Stop(), 0);
  if (holder > 0) kill(holder, SIGKILL);
}

// Started by a parent that ignores SIGCHLD (the setting survives exec):
// the host must still learn each door's exit code and end the call.
TEST(HostLimits, DoorsEndAlsoWhenStartedWithChildSignalsIgnored) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  const std::string door = dir.path() + "/door.sh";
  std::ofstream(door) << "#!/bin/sh\nexit 4\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  signal(SIGCHLD, SIG_IGN);
  HostProcess host(board, {"--door", door});
  signal(SIGCHLD, SIG_DFL);
  ASSERT_NE(host.port(), 0);
  std::vector<ScriptedCaller> callers;
  callers.emplace_back("Ignored", std::vector<CallStep>{{"first name? ", "Sig\r"},
                                                        {"last name? ", "Ign\r"},
                                                        {"calling from? ", "Here\r"},
                                                        {"colours (Y/n)? ", "y"},
                                                        {"(u/C/a)? ", "\r"},
                                                        {"Back at the host", ""}});
  EXPECT_TRUE(RunCallers(host.port(), callers, 10s)) << callers[0].seen;
  EXPECT_TRUE(host.WaitForLog("ended with exit code 4", 1s));
  EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
}  // namespace natal::testing

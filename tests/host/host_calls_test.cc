// Calls through the built natal-host that a careless host would get wrong:
// a caller named as the board's keyword, a USERS.BBS lock held by another
// program, a FIFO among a node's files, one address taking every node, an
// ASCII terminal, the end of a call, IPv6, and a DOOR32 door that gets the
// caller's socket itself.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/soak_callers.h"
#include "tests/support/fakes.h"
#include "tests/support/host_process.h"
#include "tests/support/qbbs_records.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One caller on a raw socket, read as it goes.
class LiveCaller {
 public:
  explicit LiveCaller(int fd) : fd_(fd) {}
  ~LiveCaller() { HangUp(); }
  LiveCaller(const LiveCaller&) = delete;
  LiveCaller& operator=(const LiveCaller&) = delete;
  bool connected() const { return fd_ >= 0; }

  // Waits until `text` has come (telnet commands taken out) after what the
  // last wait found.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    for (;;) {
      const auto at = seen_.find(text, search_from_);
      if (at != std::string::npos) {
        search_from_ = at + text.size();
        return true;
      }
      if (!Read(end)) return false;
    }
  }
  // Waits for the host to close the call.
  bool WaitForEnd(std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!ended_) {
      if (!Read(end)) return ended_;
    }
    return true;
  }
  void Send(const std::string& keys) {
    ASSERT_EQ(send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keys.size()));
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  const std::string& seen() const { return seen_; }
  const std::string& raw() const { return raw_; }

 private:
  bool Read(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    raw_.append(buffer, static_cast<std::size_t>(n));
    seen_ += strip_.Data(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  TelnetStrip strip_;
  std::string raw_;
  std::string seen_;
  std::size_t search_from_ = 0;
  bool ended_ = false;
};

// Answers the host's questions; the door starts after the last one.
void LogIn(LiveCaller& caller, const std::string& first, const std::string& last,
           const std::string& terminal = "y", const std::string& charset = "\r") {
  ASSERT_TRUE(caller.WaitFor("first name? ")) << caller.seen();
  caller.Send(first + "\r");
  ASSERT_TRUE(caller.WaitFor("last name? ")) << caller.seen();
  caller.Send(last + "\r");
  ASSERT_TRUE(caller.WaitFor("calling from? ")) << caller.seen();
  caller.Send("Here\r");
  ASSERT_TRUE(caller.WaitFor("colours (Y/n)? ")) << caller.seen();
  caller.Send(terminal);
  ASSERT_TRUE(caller.WaitFor(" or ASCII (")) << caller.seen();
  caller.Send(charset);
}

// The record the host appends for a new caller: the name, zeros after.
std::string NewUser(const std::string& name) {
  return CountedField(name, 35) + std::string(122, '\0');
}

// A stand-in door: says it is there, then echoes what the caller types.
std::string EchoDoor(const ScopedTempDir& dir) {
  const std::string door = dir.path() + "/echo-door.sh";
  std::ofstream(door) << "#!/bin/sh\n"
                         "printf 'door here\\r\\n' >&3\n"
                         "exec cat <&3 >&3\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  return door;
}

TEST(HostCalls, CallerNamedAllIsAskedAgain) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board, {"--door", EchoDoor(dir)});
  ASSERT_NE(host.port(), 0);
  LiveCaller caller(Connect(host.port()));
  ASSERT_TRUE(caller.WaitFor("first name? "));
  caller.Send("  aLL \r");
  ASSERT_TRUE(caller.WaitFor("last name? "));
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitFor("That name is the board's own; please give yours.")) << caller.seen();
  LogIn(caller, "Real", "Caller");
  ASSERT_TRUE(caller.WaitFor("door here")) << caller.seen();
  caller.HangUp();
  EXPECT_TRUE(host.WaitForLog("Real Caller: Natal-K ended", 5s));
  EXPECT_EQ(dir.ReadFile("board/nodes/1/SYSINFO.BBS").substr(4, 36),
            CountedField("Real Caller", 35));
  EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS"),
            UserRecord("Sysop Demo") + NewUser("Real Caller"));
}

// Another program holds USERS.BBS locked: the caller who logs in now waits
// for it, and every other node goes on as if nothing happened.
TEST(HostCalls, HeldUsersLockStallsNoOtherNode) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board, {"--door", EchoDoor(dir)});
  ASSERT_NE(host.port(), 0);
  LiveCaller busy(Connect(host.port()));
  LogIn(busy, "Busy", "Typist");
  ASSERT_TRUE(busy.WaitFor("door here")) << busy.seen();

  const int users = open((board + "/qbbs/USERS.BBS").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(users, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(users, F_SETLK, &lock), 0);
  LiveCaller waiting(Connect(host.port()));
  LogIn(waiting, "Lock", "Waiter");
  std::this_thread::sleep_for(300ms);  // its door's start now waits on the lock

  for (char key : std::string("12345")) {
    const auto sent = Clock::now();
    busy.Send(std::string(1, key));
    ASSERT_TRUE(busy.WaitFor(std::string(1, key), 2s)) << busy.seen();
    // A generous bound: a stalled host would hold the key until the lock goes.
    EXPECT_LT(Clock::now() - sent, 100ms) << "key " << key << " delayed";
  }
  EXPECT_FALSE(waiting.WaitFor("door here", 200ms));
  EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS").size(), 2u * 158) << "written under the lock";

  close(users);  // the lock goes
  EXPECT_TRUE(waiting.WaitFor("door here", 5s)) << waiting.seen();
  EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS"),
            UserRecord("Sysop Demo") + NewUser("Busy Typist") + NewUser("Lock Waiter"));
}

// A write cut short by a full disk left part of a record at the end of
// USERS.BBS: the next call cuts the file back to its whole records, whether
// the caller is found or appended.
TEST(HostCalls, TornUserRecordIsCutBack) {
  struct Case {
    const char* first;
    const char* last;
    std::string after;  // USERS.BBS after the call
  } cases[] = {
      {"Sysop", "Demo", UserRecord("Sysop Demo")},
      {"New", "Caller", UserRecord("Sysop Demo") + NewUser("New Caller")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ScopedTempDir dir;
    const std::string board = dir.path() + "/board";
    WriteHostBoard(board);
    dir.WriteFile("board/qbbs/USERS.BBS", UserRecord("Sysop Demo") + std::string(146, 'x'));
    HostProcess host(board, {"--door", EchoDoor(dir)});
    ASSERT_NE(host.port(), 0);
    LiveCaller caller(Connect(host.port()));
    LogIn(caller, c.first, c.last);
    ASSERT_TRUE(caller.WaitFor("door here")) << caller.seen();
    EXPECT_EQ(dir.ReadFile("board/qbbs/USERS.BBS"), c.after);
  }
}

// Stopping the host while a door's start waits on the lock: that caller
// is told, and the log does not take the waiting process for a door.
TEST(HostCalls, StopWhileADoorWaitsForTheLock) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board, {"--door", EchoDoor(dir)});
  ASSERT_NE(host.port(), 0);
  const int users = open((board + "/qbbs/USERS.BBS").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(users, F_SETLK, &lock), 0);
  LiveCaller waiting(Connect(host.port()));
  LogIn(waiting, "Lock", "Waiter");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host.Stop(), 0);
  close(users);
  EXPECT_TRUE(waiting.WaitFor("Sorry, the door cannot be started now. Goodbye.")) << waiting.seen();
  EXPECT_TRUE(host.WaitForLog(
      "Lock Waiter: cannot start the door: its process ended before the door ran", 1s));
  EXPECT_FALSE(host.WaitForLog("door started", 0ms));
}

// A FIFO where a node file goes would block whoever opens it: it is
// replaced. A directory there cannot be: the call is refused and logged.
TEST(HostCalls, NodeFileThatIsNotAFileNeverFreezesTheHost) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  const std::string door = dir.path() + "/door.sh";
  std::ofstream(door)
      << "#!/bin/sh\n"
         "test -f \"$NATAL_DRIVE_Q/SYSINFO.BBS\" && printf 'a plain file\\r\\n' >&3\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(board + "/nodes/1");
  ASSERT_EQ(mkfifo((board + "/nodes/1/SYSINFO.BBS").c_str(), 0666), 0);
  std::filesystem::create_directories(board + "/nodes/2/DORINFO1.DEF");
  HostProcess host(board, {"--door", door});
  ASSERT_NE(host.port(), 0);

  LiveCaller first(Connect(host.port()));
  LogIn(first, "Fifo", "Node");
  EXPECT_TRUE(first.WaitFor("a plain file")) << first.seen();
  LiveCaller second(Connect(host.port()));
  LogIn(second, "Dir", "Node");
  EXPECT_TRUE(second.WaitFor("Sorry, the door cannot be started now. Goodbye.")) << second.seen();
  EXPECT_TRUE(host.WaitForLog("node 2: 127.0.0.1: Dir Node: cannot start the door: " + board +
                                  "/nodes/2/DORINFO1.DEF: Is a directory",
                              5s));
  // And the host still answers.
  LiveCaller third(Connect(host.port()));
  EXPECT_TRUE(third.WaitFor("first name? ", 5s));
}

TEST(HostCalls, OneAddressTakesNoMoreThanItsNodes) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board, {"--per-address", "2"});
  ASSERT_NE(host.port(), 0);
  LiveCaller one(Connect(host.port()));
  LiveCaller two(Connect(host.port()));
  ASSERT_TRUE(one.WaitFor("node 1"));
  ASSERT_TRUE(two.WaitFor("node 2"));
  LiveCaller three(Connect(host.port()));
  EXPECT_TRUE(three.WaitFor("Too many calls from your address at once; please call again later."))
      << three.seen();
  EXPECT_TRUE(three.WaitForEnd());
  EXPECT_TRUE(host.WaitForLog(
      "refused a call from 127.0.0.1: 2 calls from that address already (--per-address 2)", 2s));
  one.HangUp();
  ASSERT_TRUE(host.WaitForLog("node 1: 127.0.0.1: caller hung up before the door", 5s));
  LiveCaller four(Connect(host.port()));
  EXPECT_TRUE(four.WaitFor("node 1")) << four.seen();
}

// The whole call through the real door, for terminals with and without
// colours and in each character set the caller picks, with names of the
// door's full 35 characters.
TEST(HostCalls, TerminalChoiceAndTheEndOfTheCall) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board);
  ASSERT_NE(host.port(), 0);
  struct Case {
    std::string first, last, name;
    bool ansi;
    std::string charset_key, charset_echo;
    std::string pause_marks;  // the door's » » as this caller gets them
    std::string enter = "";   // typed after each one-key answer
  } cases[] = {
      {"Abcdefghijklmnopqrst", "Uvwxyzabcdefgh", "Abcdefghijklmnopqrst Uvwxyzabcdefgh", true, "u",
       "UTF-8\r\n", "\xC2\xBB \xC2\xBB "},
      {"Bbcdefghijklmnopqrst", "Vvwxyzabcdefgh", "Bbcdefghijklmnopqrst Vvwxyzabcdefgh", false, "A",
       "ASCII\r\n", "> > "},
      // Enter: the host's default, the board's own CP437.
      {"Cbcdefghijklmnopqrst", "Wvwxyzabcdefgh", "Cbcdefghijklmnopqrst Wvwxyzabcdefgh", true, "\r",
       "CP437\r\n", "\xAF \xAF "},
      // A letter and Enter, each time: the Enter answers nothing.
      {"Dbcdefghijklmnopqrst", "Xvwxyzabcdefgh", "Dbcdefghijklmnopqrst Xvwxyzabcdefgh", false, "a",
       "ASCII\r\n", "> > ", "\r\n"},
  };
  std::vector<ScriptedCaller> callers;
  for (const Case& c : cases) {
    callers.emplace_back(c.name,
                         std::vector<CallStep>{{"first name? ", c.first + "\r"},
                                               {"last name? ", c.last + "\r"},
                                               {"calling from? ", "Here\r"},
                                               {"colours (Y/n)? ", (c.ansi ? "y" : "n") + c.enter},
                                               {"(u/C/a)? ", c.charset_key + c.enter},
                                               {"reveal your Birth Date ? [", "N"},
                                               {"Back at the host", ""}});
  }
  ASSERT_TRUE(RunCallers(host.port(), callers, 30s));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& seen = callers[i].seen;
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(callers[i].saw_end);
    EXPECT_NE(seen.find("v4.35, " + c.name), std::string::npos) << seen;
    EXPECT_NE(seen.find(c.pause_marks), std::string::npos) << seen;
    if (c.charset_echo == "ASCII\r\n") {
      for (char ch : seen) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u) << seen;
    }
    const std::string goodbye = "\r\nBack at the host. Goodbye, " + c.name + "!\r\n";
    if (c.ansi) {
      // The door's last colour is not the host's.
      EXPECT_TRUE(seen.ends_with("\x1b[0m" + goodbye)) << seen;
    } else {
      EXPECT_EQ(seen.find('\x1b'), std::string::npos) << "an escape byte without colours";
      EXPECT_TRUE(seen.ends_with(goodbye)) << seen;
    }
    EXPECT_EQ(seen.find("exit code"), std::string::npos);
    // The host's own lines: the login before the door, the goodbye after.
    const std::size_t login_end = seen.find(c.charset_echo);
    ASSERT_NE(login_end, std::string::npos) << seen;
    const std::string host_text =
        seen.substr(0, login_end) + seen.substr(seen.rfind("\r\nBack at the host"));
    for (std::size_t at = 0, end; at < host_text.size(); at = end + 2) {
      end = host_text.find("\r\n", at);
      if (end == std::string::npos) end = host_text.size();
      EXPECT_LE(end - at, 79u) << host_text.substr(at, end - at);
    }
  }
}

// Every kind of drop file the host offers serves a caller through the real
// door, each host on a board of its own and all at once: the caller is
// greeted by name in the set chosen (BBSDEV.DRP gives it on its line 12,
// the others through --charset), the log shows a normal end, and the node
// holds that kind's drop file alone.
TEST(HostCalls, EachDropKindServesACaller) {
  struct Case {
    std::string drop, file, charset_key, pause_marks;
  } cases[] = {
      {"quickbbs", "DORINFO1.DEF", "\r", "\xAF \xAF "},
      {"door32", "DOOR32.SYS", "u", "\xC2\xBB \xC2\xBB "},
      {"doorsys", "DOOR.SYS", "a", "> > "},
      {"chain", "CHAIN.TXT", "u", "\xC2\xBB \xC2\xBB "},
      {"bbsdev", "BBSDEV.DRP", "u", "\xC2\xBB \xC2\xBB "},
  };
  ScopedTempDir dir;
  std::vector<std::unique_ptr<HostProcess>> hosts;
  std::vector<std::vector<ScriptedCaller>> callers(std::size(cases));
  std::vector<std::thread> runs;
  std::vector<int> served(std::size(cases), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string board = dir.path() + "/" + cases[i].drop;
    WriteHostBoard(board);
    hosts.push_back(
        std::make_unique<HostProcess>(board, std::vector<std::string>{"--drop", cases[i].drop}));
    ASSERT_NE(hosts.back()->port(), 0) << cases[i].drop;
    callers[i].emplace_back(cases[i].drop,
                            std::vector<CallStep>{{"first name? ", "Ann\r"},
                                                  {"last name? ", "Lee\r"},
                                                  {"calling from? ", "Kent\r"},
                                                  {"colours (Y/n)? ", "n"},
                                                  {"(u/C/a)? ", cases[i].charset_key},
                                                  {"reveal your Birth Date ? [", "N"},
                                                  {"Back at the host", ""}});
    runs.emplace_back([&, i, port = hosts.back()->port()] {
      served[i] = RunCallers(port, callers[i], 30s) ? 1 : 0;
    });
  }
  for (std::thread& run : runs) run.join();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.drop);
    const std::string& seen = callers[i][0].seen;
    EXPECT_EQ(served[i], 1) << seen;
    EXPECT_NE(seen.find("v4.35, Ann Lee"), std::string::npos) << seen;
    EXPECT_NE(seen.find(c.pause_marks), std::string::npos) << seen;
    EXPECT_TRUE(hosts[i]->WaitForLog("Ann Lee: Natal-K ended with exit code 0", 5s));
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.path() + "/" + c.drop + "/nodes/1")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (c.drop == "quickbbs") {
      EXPECT_EQ(names, (std::vector<std::string>{"DORINFO1.DEF", "EXITINFO.BBS", "SYSINFO.BBS",
                                                 "SYSTEM.LOG", "USERS.BBS", "door.out"}));
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{c.file, "door.out"}));
    }
  }
}

TEST(HostCalls, ListensOnIpv6Loopback) {
  const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  const bool has_ipv6 =
      probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
  if (probe >= 0) close(probe);
  if (!has_ipv6) GTEST_SKIP() << "no IPv6 loopback here";

  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board, {"--listen", "[::1]:0"});
  ASSERT_NE(host.port(), 0);
  EXPECT_TRUE(host.WaitForLog("listening on [::1]:" + std::to_string(host.port()), 1s));
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  loopback.sin6_port = htons(static_cast<std::uint16_t>(host.port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  LiveCaller caller(fd);
  EXPECT_TRUE(caller.WaitFor("first name? "));
  caller.HangUp();
  EXPECT_TRUE(host.WaitForLog("node 1: [::1]: caller hung up before the door, call 0:00:0", 5s));
}

// --drop door32: the node holds DOOR32.SYS alone, and the door reads and
// writes the caller's socket itself, with no host filter between.
TEST(HostCalls, Door32DoorGetsTheCallersSocketUnfiltered) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  // An earlier QuickBBS call on node 1 left its files.
  std::filesystem::create_directories(board + "/nodes/1");
  std::ofstream(board + "/nodes/1/DORINFO1.DEF") << "OLD\r\n";
  const std::string door = dir.path() + "/door.sh";
  std::ofstream(door) << "#!/bin/sh\n"
                         "seen=\"$NATAL_DRIVE_Q/../../seen\"\n"
                         "{ echo \"$# $*\"; echo \"COM1 ${NATAL_COM1-unset}\";\n"
                         "  ls \"$NATAL_DRIVE_Q\"; } > \"$seen\"\n"
                         "printf 'raw:\\377\\377:end\\r\\n' >&3\n"
                         "dd bs=1 count=6 <&3 > \"$NATAL_DRIVE_Q/../../typed\" 2>/dev/null\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  HostProcess host(board, {"--door", door, "--drop", "door32", "--utf8"});
  ASSERT_NE(host.port(), 0);
  LiveCaller caller(Connect(host.port()));
  LogIn(caller, "Dee", "Thirtytwo", "n");
  ASSERT_TRUE(caller.WaitFor(":end")) << caller.seen();
  // One IAC IAC as the door wrote it: a host between would have doubled it.
  EXPECT_NE(caller.raw().find("raw:\xff\xff:end"), std::string::npos);
  caller.Send("k\xff\xffz\r\n");
  EXPECT_TRUE(caller.WaitFor("Back at the host. Goodbye, Dee Thirtytwo!")) << caller.seen();
  EXPECT_TRUE(caller.WaitForEnd());
  EXPECT_TRUE(
      host.WaitForLog("node 1: 127.0.0.1: Dee Thirtytwo: Natal-K ended with exit code 0", 5s));

  const std::string drop = board + "/nodes/1/DOOR32.SYS";
  // --utf8 is the caller's default answer, and the door is told it.
  EXPECT_EQ(dir.ReadFile("board/seen"),
            "4 -D " + drop + " --charset utf8\nCOM1 unset\nDOOR32.SYS\ndoor.out\n");
  EXPECT_EQ(dir.ReadFile("board/nodes/1/DOOR32.SYS"),
            "2\r\n3\r\n19200\r\nnatal-host\r\n2\r\nDee Thirtytwo\r\nDee Thirtytwo\r\n10\r\n60\r\n"
            "0\r\n1\r\n");
  EXPECT_EQ(dir.ReadFile("board/typed"), "k\xff\xffz\r\n");
}

// What the door says on its standard error reaches the host's log with the
// node, before its exit code: an exit 1 that is a Natal-K.Dat the door
// cannot open is told from a hang-up.
TEST(HostCalls, DoorsStandardErrorGoesIntoTheLog) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  std::filesystem::create_directories(board + "/door/Natal-K.Dat");
  HostProcess host(board);
  ASSERT_NE(host.port(), 0);
  LiveCaller caller(Connect(host.port()));
  LogIn(caller, "Ann", "Lee", "n");
  EXPECT_TRUE(caller.WaitFor("Back at the host")) << caller.seen();
  ASSERT_TRUE(host.WaitForLog("Ann Lee: Natal-K ended with exit code 1", 5s));
  std::vector<std::string> door_lines;
  for (const std::string& line : host.log()) {
    if (line.find("Natal-K ended") != std::string::npos) break;
    const auto at = line.find("natal-host: node 1: 127.0.0.1: Ann Lee: door: ");
    if (at != std::string::npos) door_lines.push_back(line.substr(line.find("door: ") + 6));
  }
  EXPECT_EQ(door_lines, (std::vector<std::string>{"■ Error opening file Natal-K.Dat: " + board +
                                                      "/door/Natal-K.Dat is not a regular file",
                                                  "■ Correct and rerun"}));
  // The local screen still goes to the node's door.out.
  EXPECT_NE(dir.ReadFile("board/nodes/1/door.out").find("Wickwell"), std::string::npos);
}

// Control characters a door writes on its standard error reach the log as
// '?', the C1 ones too (raw CSI 0x9B and U+009B in UTF-8 would both drive a
// terminal that shows the log); its UTF-8 text stays, and its drive Q: is
// shown as the node's folder.
TEST(HostCalls, DoorsControlCharactersAreShownInTheLog) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  const std::string door = dir.path() + "/door.sh";
  std::ofstream(door) << "#!/bin/sh\n"
                         "printf 'a\\033[31mb\\233c\\302\\2332J\\205d \\342\\226\\240\\n' >&2\n"
                         "echo \"no $NATAL_DRIVE_Q/SYSTEM.LOG\" >&2\n"
                         "exit 3\n";
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  HostProcess host(board, {"--door", door});
  ASSERT_NE(host.port(), 0);
  LiveCaller caller(Connect(host.port()));
  LogIn(caller, "Ann", "Lee", "n");
  EXPECT_TRUE(caller.WaitFor("Back at the host")) << caller.seen();
  EXPECT_TRUE(host.WaitForLog("Ann Lee: door: a?[31mb?c?2J?d \u25a0", 5s));
  // The drive Q: the door reaches through a descriptor is named by its path.
  EXPECT_TRUE(host.WaitForLog("Ann Lee: door: no " + board + "/nodes/1/SYSTEM.LOG", 1s));
  EXPECT_TRUE(host.WaitForLog("Ann Lee: Natal-K ended with exit code 3", 1s));
}

// The node's folder swapped for a link while its caller is on: the door
// reaches the folder the host made, not its name, so the login line still
// goes to the board's SYSTEM.LOG and nothing is written where the link leads.
TEST(HostCalls, NodeFolderSwappedForALinkMidCallMisleadsNoWrite) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  std::filesystem::create_directories(dir.path() + "/elsewhere");
  dir.WriteFile("elsewhere/SYSTEM.LOG", "");
  HostProcess host(board);
  ASSERT_NE(host.port(), 0);
  LiveCaller caller(Connect(host.port()));
  LogIn(caller, "Ann", "Lee", "n");
  ASSERT_TRUE(caller.WaitFor("reveal your Birth Date ? [")) << caller.seen();
  caller.Send("N");
  ASSERT_TRUE(caller.WaitFor("\xAF \xAF ")) << caller.seen();  // the door's pause
  std::filesystem::rename(board + "/nodes/1", board + "/nodes/1.was");
  std::filesystem::create_directory_symlink(dir.path() + "/elsewhere", board + "/nodes/1");
  EXPECT_TRUE(caller.WaitFor("Back at the host")) << caller.seen();
  EXPECT_TRUE(host.WaitForLog("Ann Lee: Natal-K ended with exit code 0", 5s));
  EXPECT_EQ(dir.ReadFile("elsewhere/SYSTEM.LOG"), "");
  EXPECT_NE(dir.ReadFile("board/qbbs/SYSTEM.LOG").find("Ann Lee login"), std::string::npos);
}

// A second host on a board already served refuses to start and names the
// first, whatever path it is given; once the first has crashed, the board
// can be served again.
TEST(HostProgram, OneHostPerBoard) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  std::filesystem::create_symlink(board, dir.path() + "/same board");
  auto first = std::make_unique<HostProcess>(board);
  ASSERT_NE(first->port(), 0);
  {
    HostProcess second(dir.path() + "/same board");
    EXPECT_EQ(second.port(), 0);
    EXPECT_TRUE(second.WaitForLog("natal-host: board " + board +
                                      " is served by another natal-host already (pid " +
                                      std::to_string(first->pid()) + ", see " + board +
                                      "/nodes/natal-host.lock); one host per board",
                                  5s));
    const int status = second.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  }
  // The first still serves.
  LiveCaller caller(Connect(first->port()));
  EXPECT_TRUE(caller.WaitFor("node 1"));
  caller.HangUp();
  kill(first->pid(), SIGKILL);
  first.reset();
  HostProcess third(board);
  EXPECT_NE(third.port(), 0) << "a crashed host left the board locked";
}

// What the sysop sees of the program itself: the usage, the version, a
// wrong argument; none of them starts a host.
TEST(HostProgram, HelpVersionAndAWrongArgument) {
  struct Case {
    std::string args, output;
    int status;
  } cases[] = {
      {"--version", "natal-host 4.35\n", 0},
      {"--help", "usage: natal-host [--listen ADDRESS:PORT]", 0},
      {"--drop zmodem",
       "natal-host: --drop wants quickbbs, door32, doorsys, chain or bbsdev\nusage: natal-host", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string command = BuiltProgram("natal-host") + " " + c.args + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    const int status = pclose(out);
    EXPECT_TRUE(text.starts_with(c.output)) << text;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
}

}  // namespace
}  // namespace natal::testing

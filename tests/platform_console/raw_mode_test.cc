// Raw mode comes off the sysop's terminal however the program dies: here a
// child puts a pseudo-terminal in raw mode and is then killed by a signal
// nobody handles, and the parent reads the line settings back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/terminal_fd.h"

namespace natal {
namespace {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name != nullptr) slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(RawModeTest, AFatalSignalRestoresTheTerminal) {
  // Signals whose default action ends the process: a program fault, a
  // stray kill from a script, a resource limit.
  for (int signal_number :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // No core files in the test's directory.
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU,
                    SIGTERM}) {
        signal(s, SIG_DFL);
      }
      RawMode raw(pty.slave(), pty.slave(), "LEAVE");
      termios now{};
      if (tcgetattr(pty.slave(), &now) != 0 || (now.c_lflag & ICANON) != 0) _exit(10);
      raise(signal_number);
      _exit(11);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);

    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_oflag & OPOST, before.c_oflag & OPOST);

    // The bytes that leave our screen state went out too.
    fcntl(pty.master(), F_SETFL, O_NONBLOCK);
    char buffer[64];
    const ssize_t n = read(pty.master(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "LEAVE");
  }
}

}  // namespace
}  // namespace natal

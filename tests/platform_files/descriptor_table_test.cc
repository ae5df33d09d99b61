// The one table of saved descriptor settings: a descriptor recorded twice
// (raw by then, or non-blocking) ends as it was first found, at the normal
// end and when a signal kills the process alike. In a child, which the
// handlers then belong to; the parent reads the pty back.
#include "platform/descriptor_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace natal {
namespace {

constexpr tcflag_t kCooked = ICANON | ECHO | ISIG;

void MakeRawAndNonBlocking(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  t.c_lflag &= ~kCooked;
  tcsetattr(fd, TCSANOW, &t);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

TEST(DescriptorTable, ADescriptorRecordedTwiceEndsAsFirstFound) {
  for (int signal_number : {0, SIGUSR1, SIGSEGV}) {
    SCOPED_TRACE(signal_number == 0 ? "normal end" : strsignal(signal_number));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      // A sanitizer's own SIGSEGV handler would keep the table's out.
      signal(SIGSEGV, SIG_DFL);
      {
        const SaveWhat both{.line_settings = true, .status_flags = true, .leave_on_signal = {}};
        SavedDescriptor first(slave, both);
        MakeRawAndNonBlocking(slave);
        SavedDescriptor second(slave, both);  // finds it raw and non-blocking
        if (signal_number != 0) raise(signal_number);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (signal_number == 0) {
      EXPECT_TRUE(WIFEXITED(status));
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), signal_number);  // it still dies of the signal
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & kCooked, kCooked);
    EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
    close(slave);
    close(master);
  }
}

}  // namespace
}  // namespace natal

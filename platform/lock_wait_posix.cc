#include <fcntl.h>

#include <cerrno>

#include "platform/lock_wait.h"
#include "platform/wait.h"

namespace natal {
namespace {

// A hang-up signal cuts the step short, which only brings the next try
// forward.
void SleepOneStep(int step_ms) { Wait({}, Deadline::In(step_ms)); }

int SetWholeFileLock(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  int result;
  do {
    result = fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

bool WaitForLock(const std::function<LockAttempt()>& try_lock, const LockWaitWatch& given) {
  for (;;) {
    switch (try_lock()) {
      case LockAttempt::kGranted:
        return true;
      case LockAttempt::kFailed:
        return false;
      case LockAttempt::kHeldElsewhere:
        break;
    }
    // Copied: a check that ends the program may also end the watch's owner.
    const LockWaitWatch watch = given;
    if (watch.wait) {
      watch.wait(kLockWaitStepMs);
    } else {
      SleepOneStep(kLockWaitStepMs);
    }
    if (watch.check) watch.check();
  }
}

bool LockWholeFile(int fd, const LockWaitWatch& watch) {
  // Never F_OFD_SETLKW: that wait wakes for nothing the program cares about.
  return WaitForLock(
      [fd] {
        if (SetWholeFileLock(fd, F_WRLCK) == 0) return LockAttempt::kGranted;
        return errno == EAGAIN || errno == EACCES ? LockAttempt::kHeldElsewhere
                                                  : LockAttempt::kFailed;
      },
      watch);
}

void UnlockWholeFile(int fd) { SetWholeFileLock(fd, F_UNLCK); }

}  // namespace natal

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/lock_wait.h"
#include "platform/wait.h"

namespace natal {
namespace {

LockWaitWatch& CurrentWatch() {
  static LockWaitWatch watch;
  return watch;
}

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

ScopedLockWaitWatch::ScopedLockWaitWatch(LockWaitWatch watch)
    : previous_(std::exchange(CurrentWatch(), std::move(watch))) {}

ScopedLockWaitWatch::~ScopedLockWaitWatch() { CurrentWatch() = std::move(previous_); }

bool WaitForLock(const std::function<LockAttempt()>& try_lock) {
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
    const LockWaitWatch watch = CurrentWatch();
    if (watch.wait) {
      watch.wait(kLockWaitStepMs);
    } else {
      SleepOneStep(kLockWaitStepMs);
    }
    if (watch.check) watch.check();
  }
}

bool LockWholeFile(int fd) {
  // Never F_OFD_SETLKW: that wait wakes for nothing the program cares about.
  return WaitForLock([fd] {
    if (SetWholeFileLock(fd, F_WRLCK) == 0) return LockAttempt::kGranted;
    return errno == EAGAIN || errno == EACCES ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
  });
}

void UnlockWholeFile(int fd) { SetWholeFileLock(fd, F_UNLCK); }

}  // namespace natal

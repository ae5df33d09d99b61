#include <time.h>

#include <cerrno>
#include <utility>

#include "platform/lock_wait.h"

namespace natal {
namespace {

LockWaitWatch& CurrentWatch() {
  static LockWaitWatch watch;
  return watch;
}

void SleepOneStep(int step_ms) {
  timespec step{step_ms / 1000, static_cast<long>(step_ms % 1000) * 1000000L};
  // A signal cuts the step short, which only brings the next try forward.
  nanosleep(&step, nullptr);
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

}  // namespace natal

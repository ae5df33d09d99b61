#include <poll.h>
#include <time.h>

#include <array>
#include <cerrno>

#include "platform/hang_up_latch.h"
#include "platform/wait.h"

namespace natal {
namespace {

// More than any wait needs: the line, the keyboard, and the hang-up pipe.
constexpr std::size_t kMaxWatches = 4;

timespec ToTimespec(std::int64_t ns) {
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

Deadline Deadline::In(int milliseconds) {
  if (milliseconds < 0) return Never();
  return Deadline(MonotonicNs() + std::int64_t{milliseconds} * 1000000);
}

std::int64_t Deadline::RemainingNs() const {
  if (never()) return -1;
  const std::int64_t left = at_ns_ - MonotonicNs();
  return left > 0 ? left : 0;
}

WaitEnd Wait(std::span<WaitWatch> watches, Deadline deadline, const WaitOptions& options) {
  for (;;) {
    if (HangUpSignalled()) return WaitEnd::kHangUpSignal;
    std::array<pollfd, kMaxWatches + 1> fds{};
    std::array<WaitWatch*, kMaxWatches> watched{};
    nfds_t count = 0;
    for (WaitWatch& watch : watches) {
      watch.revents = 0;
      if (watch.fd < 0 || count == kMaxWatches) continue;
      watched[count] = &watch;
      fds[count++] = pollfd{watch.fd, watch.events, 0};
    }
    const nfds_t watch_count = count;
    // Before the hang-up handlers exist there is no pipe.
    if (HangUpSignalFd() >= 0) fds[count++] = pollfd{HangUpSignalFd(), POLLIN, 0};

    const std::int64_t left = deadline.RemainingNs();
    const timespec timeout = ToTimespec(left < 0 ? 0 : left);
    const int n = ppoll(fds.data(), count, left < 0 ? nullptr : &timeout, options.signal_mask);
    if (n < 0 && errno != EINTR) return WaitEnd::kTimedOut;
    if (n < 0 && options.signals_end_wait && !HangUpSignalled()) return WaitEnd::kSignal;
    bool ready = false;
    for (nfds_t i = 0; n > 0 && i < watch_count; ++i) {
      watched[i]->revents = fds[i].revents;
      ready = ready || fds[i].revents != 0;
    }
    // The flag is the truth: a byte without it (a forked child's signal,
    // the pipe being shared) must not keep every later wait returning.
    if (n > 0 && watch_count < count && fds[watch_count].revents != 0) DrainHangUpSignalFd();
    if (ready) return WaitEnd::kReady;
    if (HangUpSignalled()) return WaitEnd::kHangUpSignal;
    if (deadline.Passed()) return WaitEnd::kTimedOut;
  }
}

WaitEnd WaitForHangUp(int line_fd, Deadline deadline) {
  // Not POLLIN: only the line's hang-up, an error or a peer that shut its
  // end is reported, never bytes typed ahead.
  WaitWatch line{line_fd, POLLRDHUP, 0};
  return Wait(std::span(&line, 1), deadline);
}

}  // namespace natal

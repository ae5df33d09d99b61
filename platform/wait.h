// The one wait of the programs. A pause, a key, a transmitter with room, a
// held lock's next try: each is one Wait() on the descriptors it cares
// about, up to a deadline on the one monotonic clock. The hang-up pipe is
// always watched too, so once the hang-up handlers are in
// (hang_up_latch.h) SIGHUP or SIGTERM ends every wait at once. Any other
// signal resumes the wait for what is left of it, unless the caller asks to
// be woken by signals. Nothing else in the programs blocks, and nothing
// spins.
#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <span>

namespace natal {

// The one monotonic clock: for waits, key timing and give-ups, never the
// time of day.
std::int64_t MonotonicNs();
inline std::int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

// The same clock as a std::chrono clock, for code that counts in durations.
struct MonotonicClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;
  static time_point now() { return time_point(duration(MonotonicNs())); }
};

// A moment on the monotonic clock, or never. A wall-clock change neither
// stretches nor cuts a wait to it.
class Deadline {
 public:
  // `milliseconds` from now; a negative count is never.
  static Deadline In(int milliseconds);
  static Deadline Never() { return Deadline(-1); }
  bool never() const { return at_ns_ < 0; }
  bool Passed() const { return !never() && MonotonicNs() >= at_ns_; }
  // Nanoseconds left: 0 once passed, -1 for never.
  std::int64_t RemainingNs() const;

 private:
  explicit Deadline(std::int64_t at_ns) : at_ns_(at_ns) {}
  std::int64_t at_ns_;
};

// One descriptor and the poll() events wanted of it; `revents` says what
// came. POLLHUP, POLLERR and POLLNVAL are always reported. A descriptor of
// -1 is not watched.
struct WaitWatch {
  int fd = -1;
  short events = 0;
  short revents = 0;
};

enum class WaitEnd {
  kReady,         // a watched descriptor has something (see its revents)
  kTimedOut,      // the deadline passed, or poll() itself failed
  kHangUpSignal,  // SIGHUP or SIGTERM came, before the wait or during it
  kSignal,        // another signal came, and the options let it end the wait
};

struct WaitOptions {
  // The signal mask for the time of the wait (ppoll's): a signal blocked
  // everywhere else can come only here, so it is never missed between a
  // look and the wait.
  const sigset_t* signal_mask = nullptr;
  // A signal ends the wait (kSignal) instead of resuming it.
  bool signals_end_wait = false;
};

// Waits until one of `watches` has an event, the deadline passes or a
// hang-up signal comes. A deadline that has passed still looks once.
WaitEnd Wait(std::span<WaitWatch> watches, Deadline deadline, const WaitOptions& options = {});

// Waits until the deadline, waking early for a hang-up signal or for the
// hang-up of `line_fd` (-1 for none): an error or a peer that shut its end.
// Bytes waiting on the line do not wake it, so a caller typing ahead costs
// nothing. kReady means the line hung up.
WaitEnd WaitForHangUp(int line_fd, Deadline deadline);

}  // namespace natal

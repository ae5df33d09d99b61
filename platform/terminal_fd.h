// The console terminal's raw mode with its restore.
//
// Raw mode is undone by the destructor on every path out of main; for a
// process killed by a signal, an emergency copy of the saved settings (and
// of the bytes that leave the alternate screen) is restored by a handler,
// installed only for signals nobody else has claimed.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace natal {

class RawMode {
 public:
  // Puts the terminals on `input_fd` and `output_fd` (those that are
  // terminals) in raw mode; `on_signal_exit` is written to `output_fd` by the
  // emergency restore.
  RawMode(int input_fd, int output_fd, std::string on_signal_exit);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  struct Saved {
    int fd = -1;
    termios settings{};
  };
  Saved saved_[2];
};

// Milliseconds of the monotonic clock (key timing).
long long MonotonicMs();

}  // namespace natal

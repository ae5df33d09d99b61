// The console terminal's raw mode with its restore.
//
// Raw mode is undone by the destructor on every path out of main, and by
// the fatal-signal path of the descriptor table for a process killed by a
// signal (the bytes that leave the alternate screen included).
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

#include "platform/descriptor_table.h"

namespace natal {

class RawMode {
 public:
  // Puts the terminals on `input_fd` and `output_fd` (those that are
  // terminals) in raw mode; `on_signal_exit` is written to `output_fd` by the
  // fatal-signal path before the settings go back.
  RawMode(int input_fd, int output_fd, std::string_view on_signal_exit);
  ~RawMode() = default;  // the saved settings go back, input first
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  std::optional<SavedDescriptor> saved_[2];  // output, input
};

}  // namespace natal

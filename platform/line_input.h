// The console's buffered line input (DOS function 0Ah): up to 126
// characters with echo; Backspace or Ctrl-S erases one character, Esc or
// Ctrl-A the whole line; Ctrl-D fetches the next character and Ctrl-F all
// the remaining characters of the previous line typed at the console (the
// template); Enter ends the line; other control characters are ignored.
#pragma once

#include <cstddef>
#include <string>

namespace natal {

class Console;
class Keyboard;

class LineInput {
 public:
  static constexpr std::size_t kMaxLength = 126;
  // Reads one line at the console's cursor, echoing in its attribute. The
  // line typed becomes the template of the next call.
  std::string ReadLine(Console& console, Keyboard& keyboard);

 private:
  std::string template_;
};

}  // namespace natal

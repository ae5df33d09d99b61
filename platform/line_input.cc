// The DOS buffered line input: the line is echoed at the console's cursor
// and edited only at its end; the previous line typed is the template that
// Ctrl-D and Ctrl-F copy from, at the position the new line has reached.
#include "platform/line_input.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace natal {
namespace {

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kCtrlD = 4;
constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::string_view kRubOut = "\b \b";

}  // namespace

std::string LineInput::ReadLine(Console& console, Keyboard& keyboard) {
  std::string line;
  auto append = [&](char c) {
    line.push_back(c);
    console.Write(std::string_view(&c, 1));
  };
  auto erase_one = [&] {
    if (line.empty()) return;
    line.pop_back();
    console.Write(kRubOut);
  };
  for (;;) {
    // Extended keys give 0 and do nothing here, as other control keys.
    const std::uint8_t key = MenuCharacter(keyboard.ReadKey());
    switch (key) {
      case key::kEnter:
        // DOS echoes the carriage return alone: the cursor goes back to the
        // line's start, the caller decides about the next row.
        console.Write("\r");
        template_ = line;
        return line;
      case key::kBackspace:
      case kCtrlS:
        erase_one();
        break;
      case key::kEsc:
      case kCtrlA:
        while (!line.empty()) erase_one();
        break;
      case kCtrlD:
        if (line.size() < template_.size() && line.size() < kMaxLength)
          append(template_[line.size()]);
        break;
      case kCtrlF:
        while (line.size() < template_.size() && line.size() < kMaxLength) {
          append(template_[line.size()]);
        }
        break;
      default:
        if (key < 0x20) break;  // other control keys are ignored
        if (line.size() >= kMaxLength) {
          console.Write(kBellText);
        } else {
          append(static_cast<char>(key));
        }
        break;
    }
  }
}

}  // namespace natal

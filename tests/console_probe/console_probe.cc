// A test-only program for the end-to-end console test: draws a few rows in
// colours on the terminal console, then shows each key it reads until 'q'.
//   console_probe normal|full|switch
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"

namespace {

using natal::Console;
namespace attr = natal::attr;

void DrawRows(Console& console) {
  console.SetTextAttr(attr::kWhiteOnBlue);
  console.Write("Hello");
  console.ClrEol();
  console.GotoXY(1, 2);
  console.SetTextAttr(attr::kBlinkYellowOnCyan);
  console.Write("Blink");
  console.GotoXY(1, 3);
  console.SetTextAttr(0x04);  // red on black
  console.Write("\x01\x1b\xb2\xcd\x07");
  // The bottom-right cell straight into screen memory; the cursor stays.
  const int x = console.model().cursor_x();
  const int y = console.model().cursor_y();
  console.SetWindow(80, 25, 80, 25);
  console.FillWindow('#', attr::kWhiteOnGreen);
  console.SetWindow(1, 1, 80, 25);
  console.GotoXY(x, y);
}

int Run(std::string_view mode) {
  auto console = Console::Open(Console::DetectKind(), mode == "full");
  auto keyboard = natal::OpenStandardInputKeyboard(
      *console, natal::KeyboardOptions{.ctrl_c_is_break = true, .program = "console_probe"});
  if (mode == "switch") {
    console->SetWindow(1, 24, 80, 25);
    console->SetTextAttr(attr::kWhiteOnBlue);
    console->Write("Ann");
    console->ClrEol();
    console->SetWindow(1, 1, 80, 25);
    console->GotoXY(1, 1);
    console->SwitchToStandardOutput();
    console->WriteWithControlSequence("\x1b[0;1;32;40m", "");
    console->Write("Welcome\x1b]2;x\a\r\n");
    console->SetWindow(1, 10, 39, 25);
    console->Write("Row ten");
  } else {
    DrawRows(*console);
  }
  std::string shown;
  for (;;) {
    const natal::Key key = keyboard->ReadKey();
    if (key == natal::Key{'q', false}) return 0;
    // An extended key is shown the DOS way, as 0 and its scan code.
    const std::string text =
        (key.extended ? "key=0 " : "") + ("key=" + std::to_string(key.code) + " ");
    shown += text;
    if (mode != "switch") {
      console->GotoXY(1, 5);
      console->SetTextAttr(attr::kLightGreyOnBlack);
      console->Write(shown);
    } else {
      console->Write(text);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc > 1 ? argv[1] : "normal");
  } catch (const natal::ProgramExit& e) {
    return e.code;
  }
}

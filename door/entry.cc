#include "door/entry.h"

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/bulletin.h"
#include "door/run_sequence.h"
#include "door/start_options.h"
#include "door/usage.h"
#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "doorio/exit_codes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/dos_path.h"
#include "platform/hang_up_latch.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"
#include "platform/wait.h"

namespace natal {
namespace {

// The run on its console and keyboard, the ways it ends told as its exit
// code. The caller's port is restored by the time it returns.
int RunWithServices(Console& console, Keyboard& keyboard, const StartOptions& options) {
  DoorIo io(DoorServices{
      console, keyboard, SystemClock(), SystemInputWaiter(),
      [](int port, std::string_view fallback) { return OpenSerialPort(port, fallback); }});
  io.line.set_charset(options.charset);
  // What the caller was sent before the end still goes, ahead of any
  // report; the end keeps its own exit code.
  try {
    return RunNatalK(io, options);
  } catch (const ProgramExit& end) {
    io.line.FlushAtEnd();
    return end.code;
  } catch (const RunTimeError& error) {
    io.line.FlushAtEnd();
    try {
      console.ReportError(error.ReportLine(), RunTimeErrorCause(error));
    } catch (const ProgramExit& end) {
      // The report's write was stuck on a standard output nobody reads,
      // and SIGTERM or SIGHUP ended it: a hang-up's end.
      return end.code;
    }
    return error.number();
  }
}

// The runs that end before any screen or keyboard is opened: the exit code,
// none for a run that goes on.
std::optional<int> AnswerBeforeScreen(const StartOptions& options) {
  // The host's setting for its caller; a wrong one ends the run before any
  // file, screen or line is touched, as the host must mend its door line.
  if (!options.error.empty() && options.error_before_screen) {
    WriteStandardErrorText(options.error + "\n");
    return exit_code::kUsageError;
  }
  // Asked before anything is opened: the answer touches no file and no screen.
  if (const std::optional<std::string> text = NatalKInformation(options.mode_args)) {
    return WriteInformation(*text);
  }
  // The bulletin needs no caller, screen or keyboard: only its files.
  if (options.bulletin_directory) return RunBulletin(options, SystemClock());
  return std::nullopt;
}

// A caller's line on our own standard I/O leaves no local screen: the
// sysop's setting says so, or a drop file whose handle is our own terminal
// (a host that runs the door on one).
ConsoleKind ConsoleKindFor(NatalKMode mode, const StartOptions& options) {
  const bool caller_on_standard_io =
      AnySerialPortOnStandardIo() || (mode == NatalKMode::kDoorRun && options.drop_file &&
                                      NamedDropFileServesStandardIo(*options.drop_file));
  return caller_on_standard_io ? ConsoleKind::kNone : Console::DetectKind();
}

}  // namespace

int NatalKMain(int argc, char** argv) {
  IgnoreBrokenPipes();
  // Our options are taken from anywhere on the line; of the rest only the
  // first, the mode, is looked at.
  const StartOptions options =
      ParseStartOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (const std::optional<int> code = AnswerBeforeScreen(options)) return *code;
  const NatalKMode mode = ModeOf(options.mode_args);
  // A door run ends through its exit code 1 for SIGTERM and SIGHUP, local
  // caller or remote, from its first step on: the handlers come before
  // anything else, once. The form and the flag reset keep the default
  // action (the terminal is put back by the descriptor table).
  if (mode == NatalKMode::kDoorRun) InstallHangUpHandlers();
  const bool full_screen = mode == NatalKMode::kConfigEditor;
  std::unique_ptr<Console> console =
      Console::Open(ConsoleKindFor(mode, options), full_screen, "Natal-K");
  // The /C form is the sysop's own full-screen tool, as Natal-E is: Ctrl-C
  // there is Ctrl-Break. A door run's local keys stay keys (a caller's
  // bytes never come through the keyboard at all).
  std::unique_ptr<Keyboard> keyboard = OpenStandardInputKeyboard(
      *console, KeyboardOptions{.ctrl_c_is_break = full_screen, .program = "Natal-K"});
  for (const std::string& arg : options.ignored) {
    console->TellSysop("Natal-K ignored the argument " + arg +
                       ": it is no option of Natal-K (see Natal-K --help)");
  }
  int code = RunWithServices(*console, *keyboard, options);
  try {
    console->Present();
  } catch (const ProgramExit& end) {
    code = end.code;  // the last frame's write stuck, ended by a hang-up signal
  }
  return code & 0xFF;
}

}  // namespace natal

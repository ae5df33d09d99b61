// The drop-file reader on any bytes: DORINFO1.DEF is written by the host
// (and, on Linux, by whatever BBS stands in for it), so its contents are
// not ours to trust. Whatever they are, ReadDropFile either fills the
// caller's state within its limits or ends the program the designed way.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "tests/support/fakes.h"

namespace {

std::string& Directory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/natal-fuzz-drop-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    static std::string made;
    made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return std::string(pattern) + "/";
  }();
  return directory;
}

void WriteDropFile(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen((Directory() + "DORINFO1.DEF").c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace natal;
  WriteDropFile(data, size);
  static std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);
  testing::FakeClock clock;
  testing::FakeKeyboard keyboard(clock);
  testing::FakeInputWaiter waiter(clock);
  DoorIo io(DoorServices{*console, keyboard, clock, waiter, [&clock](int, std::string_view) {
                           return std::unique_ptr<SerialPort>(
                               std::make_unique<testing::FakeSerialPort>(clock));
                         }});
  try {
    ReadDropFile(io, Directory());
  } catch (const ProgramExit&) {
    return 0;
  } catch (const RunTimeError&) {
    return 0;
  }
  const CallerInfo& caller = io.caller;
  if (caller.caller_name.size() > kCallerNameLimit) abort();
  if (caller.baud_text.size() > kBaudTextLimit) abort();
  if (caller.location.size() > 255) abort();
  if (caller.port_number > 3) abort();
  // A remote caller has a line; a local one none.
  if (caller.local == (io.line.port() != nullptr)) abort();
  return 0;
}

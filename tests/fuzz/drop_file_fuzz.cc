// The drop-file reader on any bytes: DORINFO1.DEF is written by the host
// (and, on Linux, by whatever BBS stands in for it), so its contents are
// not ours to trust. Whatever they are, ReadDropFile either fills the
// caller's state within its limits or ends the program the designed way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace natal;
  fuzz::WriteScratchFile(fuzz::ScratchDirectory() + "DORINFO1.DEF",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  static std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);
  testing::FakeClock clock;
  testing::FakeKeyboard keyboard(clock);
  testing::FakeInputWaiter waiter(clock);
  DoorIo io(DoorServices{*console, keyboard, clock, waiter, [&clock](int, std::string_view) {
                           return std::unique_ptr<SerialPort>(
                               std::make_unique<testing::FakeSerialPort>(clock));
                         }});
  try {
    ReadDropFile(io, fuzz::ScratchDirectory());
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

#include "doorio/input.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "doorio/watchdog.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/input_wait.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"

namespace natal {
namespace {

enum class KeyClass { kIgnored, kErase, kEnter, kCharacter };

constexpr std::uint8_t kLineFeed = 10;

KeyClass Classify(Key pressed) {
  // An extended key is the one key DOS gives as two codes, 0 and its scan
  // code: dropped whole, for its 0 would be a NUL in the line and its scan
  // code a letter (Del, 83, an S).
  if (pressed.extended) return KeyClass::kIgnored;
  const std::uint8_t key = pressed.code;
  if (key == key::kEnter) return KeyClass::kEnter;
  if (key == key::kBackspace || key == 16 || key == 127) return KeyClass::kErase;
  // A line is written to a text file, where NUL and LF end it and Ctrl-Z
  // (26, in 17 to 28) ends the file.
  if (key == 0 || (key >= 1 && key <= 6) || key == 9 || key == kLineFeed || key == 14 ||
      key == 15 || (key >= 17 && key <= 28) || key >= 128) {
    return KeyClass::kIgnored;
  }
  // 7, 11, 12, 29, 30, 31 and 32 to 126.
  return KeyClass::kCharacter;
}

// Until the next clock minute, from a fresh reading. Drawing the screen and
// reading the keyboard take time after the check read the clock; when a
// boundary passed meanwhile, the check must run again at once, or that
// minute would be noticed only at the one after it.
int MillisecondsToWait(DoorIo& io) {
  const LocalDateTime now = io.services.clock.Now();
  if (now.hour * 60 + now.minute != io.link.last_minute_stamp) return 0;
  return 60000 - (now.second * 1000 + now.millisecond);
}

Key CallersKey(SerialPort& port) { return Key{port.Receive(), false}; }

// The remote wait: blocks until a byte may have arrived on either side or
// the next clock minute begins, then checks as a polling loop would at that
// moment, so minutes and the idle count fall due exactly as they would.
Key WaitForRemoteKey(DoorIo& io, SerialPort& port) {
  Keyboard& keyboard = io.services.keyboard;
  // A missing keyboard never gives a key; only the line is waited on.
  Keyboard* local_side = keyboard.Missing() ? nullptr : &keyboard;
  io.link.idle_minutes_left = io.link.idle_limit;
  std::optional<Key> local_key;
  for (;;) {
    io.link.waiting_for_key = true;
    CheckCarrierAndTime(io);
    if (keyboard.KeyPressed()) {
      local_key = keyboard.ReadKey();
    }
    if (port.DataReady() || local_key) break;
    io.services.waiter.WaitForInput(&port, local_side, MillisecondsToWait(io));
  }
  // The caller's byte wins; a local key read in the same pass is dropped.
  const Key key = port.DataReady() ? CallersKey(port) : *local_key;
  io.link.waiting_for_key = false;
  CheckCarrierAndTime(io);
  return key;
}

}  // namespace

Key GetKey(DoorIo& io) {
  Keyboard& keyboard = io.services.keyboard;
  if (io.caller.local) return keyboard.ReadKey();
  // The question goes before its answer is waited for.
  SendGathered(io);
  // A remote caller with no link has no carrier.
  if (io.port == nullptr) throw ProgramExit{exit_code::kCarrierLost};
  SerialPort& port = *io.port;
  if (port.DataReady()) {
    CheckCarrierAndTime(io);
    return CallersKey(port);
  }
  if (keyboard.KeyPressed()) {
    CheckCarrierAndTime(io);
    return keyboard.ReadKey();
  }
  return WaitForRemoteKey(io, port);
}

std::string ReadLine(DoorIo& io, std::string_view mask, std::int16_t upper, std::int16_t maximum) {
  const std::size_t limit = std::min<std::size_t>(kTextLimit, std::max<std::int16_t>(maximum, 0));
  std::string line;
  for (;;) {
    const Key pressed = GetKey(io);
    std::uint8_t key = pressed.code;
    // Echo, bell and erase all go in the colours of the last text sent.
    const TextColour last = io.link.current_colour;
    switch (Classify(pressed)) {
      case KeyClass::kIgnored:
        break;
      case KeyClass::kErase:
        if (!line.empty()) {
          line.pop_back();
          SendBackspace(io);
        }
        break;
      case KeyClass::kEnter:
        SendNewLine(io);
        return line;
      case KeyClass::kCharacter: {
        if (upper == 1) key = UpperCaseKey(key);
        if (line.size() >= limit) {
          SendText(io, last, kBellText);
          break;
        }
        line.push_back(static_cast<char>(key));
        const char echo = mask.empty() ? static_cast<char>(key) : mask[0];
        SendText(io, last, std::string_view(&echo, 1));
        break;
      }
    }
  }
}

}  // namespace natal

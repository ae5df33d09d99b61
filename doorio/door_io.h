// The door I/O kit's context: the platform services it works through, the
// caller, and the state of the caller's link. Everything the caller sees
// is shaped by output.h and goes through the caller's line
// (caller_line.h), every key comes through input.h, and the watchdog of
// watchdog.h judges inside the line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include "doorio/caller_info.h"
#include "doorio/caller_line.h"
#include "platform/palette.h"

namespace natal {

class Clock;
class Console;
class InputWaiter;
class Keyboard;
class SerialPort;

// The platform services the kit uses; fakes in tests.
struct DoorServices {
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  InputWaiter& waiter;
  // Opens the caller's port for a remote caller (OpenSerialPort by default);
  // `fallback` is the connection a DOOR32.SYS names, used when NATAL_COMn
  // is unset (empty for a DORINFO run).
  std::function<std::unique_ptr<SerialPort>(int port_number, std::string_view fallback)> open_port;
};

// What the kit keeps about the link while the door runs: the watchdog's
// minute and idle counts and the colour the caller's screen is in. The
// start-up state is white on black, idle limit 6.
struct LinkState {
  std::uint16_t last_minute_stamp = 0;  // hour * 60 + minute last counted
  bool waiting_for_key = false;
  std::uint8_t idle_minutes_left = 0;
  std::uint8_t idle_limit = 6;
  TextColour current_colour = OnBlack(colour::kWhite);
};

// The kit's context: the caller's state and the caller's line.
struct DoorIo {
  explicit DoorIo(DoorServices services_in);
  CallerInfo caller;
  LinkState link;
  // The directory CheckDirectory last found enterable in this run, with its
  // trailing backslash: the run sequence, the drop file and the welcome each
  // test the QuickBBS directory a moment apart, and it is asked once.
  std::string entered_directory;
  DoorServices services;
  // Its port is attached for a remote caller once the drop file is read.
  CallerLine line{services, caller, link};
};

}  // namespace natal

// The door I/O kit: everything the caller sees goes through SendText,
// SendLine, SendNewLine and SendBackspace (to the remote caller and to the
// local screen); every key comes through GetKey and ReadLine. The watchdog,
// CheckCarrierAndTime, runs inside them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doorio/caller_info.h"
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
  // Opens the caller's port for a remote caller (OpenSerialPort by default).
  std::function<std::unique_ptr<SerialPort>(int port_number)> open_port;
};

// The kit's context: the caller's state and the links.
struct DoorIo {
  explicit DoorIo(DoorServices services_in);
  ~DoorIo();
  CallerInfo caller;
  DoorServices services;
  std::unique_ptr<SerialPort> port;  // open for a remote caller once the drop file is read
  // The scan code GetKey gives after the 0 of a local extended key.
  std::optional<std::uint8_t> pending_scan_code;
};

// Reads DORINFO1.DEF from `directory` into the caller state (exit 5 when it
// is missing) and opens the caller's port for a remote caller.
void ReadDropFile(DoorIo& io, std::string_view directory);

// Output, in a colour; SendLine adds CR LF. The forms with three numbers
// (background, foreground, blink) are the same operations.
void SendText(DoorIo& io, TextColour colour, std::string_view text);
void SendLine(DoorIo& io, TextColour colour, std::string_view text);
void SendText(DoorIo& io, std::uint8_t background, std::uint8_t foreground, std::uint8_t blink,
              std::string_view text);
void SendLine(DoorIo& io, std::uint8_t background, std::uint8_t foreground, std::uint8_t blink,
              std::string_view text);
void SendNewLine(DoorIo& io);
void SendBackspace(DoorIo& io);

// The ANSI colour sequence a change of colour sends to a caller with
// graphics: ESC [ 0;i;3f;4b m, or ESC [ i;5;3f;4b m for blink 1.
std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);

// Input. GetKey gives a local extended key the DOS way, as 0 and then its
// scan code at the next call; a remote caller's bytes come as they are.
std::uint8_t GetKey(DoorIo& io);
// The next key for a menu or a field: a local extended key (0 and its scan
// code) is dropped whole, so its scan code is never a command, and a NUL
// from the caller is dropped.
std::uint8_t GetMenuKey(DoorIo& io);
// The line editor. Fields take only what a line of a text file can hold:
// extended keys, NUL, LF and Ctrl-Z are ignored.
std::string ReadLine(DoorIo& io, std::string_view mask, std::int16_t upper, std::int16_t maximum);

// The watchdog: returns only when the door may go on.
void CheckCarrierAndTime(DoorIo& io);

// Local-only plain program output ("Error occured"), not through the
// output operations: never sent to the caller.
void WriteLocal(DoorIo& io, std::string_view text);
void WriteLocalLine(DoorIo& io, std::string_view text);

// Draws the console, then waits (the DOS Delay).
void Delay(DoorIo& io, int milliseconds);

}  // namespace natal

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
  // Opens the caller's port for a remote caller (OpenSerialPort by default);
  // `fallback` is the connection a DOOR32.SYS names, used when NATAL_COMn
  // is unset (empty for a DORINFO run).
  std::function<std::unique_ptr<SerialPort>(int port_number, std::string_view fallback)> open_port;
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

enum class DropFileKind { kDorinfo, kDoor32 };
// Reads the drop file the host named with -D: a name ending in DOOR32.SYS
// (any case) as DOOR32.SYS, whose comm type and handle name the caller's
// line unless NATAL_COM1 is set; any other name as a DORINFO file. A file
// that is missing, unreadable or (DOOR32.SYS) garbled ends the program with
// exit code 5 after one line naming it.
DropFileKind ReadNamedDropFile(DoorIo& io, std::string_view path);

// Output, in a colour; SendLine adds CR LF.
void SendText(DoorIo& io, TextColour colour, std::string_view text);
void SendLine(DoorIo& io, TextColour colour, std::string_view text);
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

// Draws the console, then waits (the DOS Delay). A hang-up signal during
// the wait ends the program with exit code 1 at once; a remote caller
// hanging up ends the wait, and what follows it ends the run.
void Delay(DoorIo& io, int milliseconds);

}  // namespace natal

// The door I/O kit's context: the platform services it works through, the
// caller, and the state of the caller's link. Everything the caller sees
// goes through output.h, every key comes through input.h, and the watchdog
// of watchdog.h runs inside both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/caller_info.h"
#include "platform/cp437.h"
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
// minute and idle counts, the colour the caller's screen is in and the
// character set it shows. The start-up state is white on black, idle limit
// 6, CP437.
struct LinkState {
  std::uint16_t last_minute_stamp = 0;  // hour * 60 + minute last counted
  bool waiting_for_key = false;
  std::uint8_t idle_minutes_left = 0;
  std::uint8_t idle_limit = 6;
  TextColour current_colour = OnBlack(colour::kWhite);
  // From --charset: every byte sent on the line is in it; the local screen
  // stays CP437.
  CallerCharset charset = CallerCharset::kCp437;
};

// What is gathered for a remote caller on a line where only a write meets a
// hang-up (a socket, pty or pipe): texts not yet written, in the caller's
// character set, and their local copy, piece by piece (a text's colour
// sequence, then its CP437 characters, one after the other in `local`).
// Line and copy go out together, so the sysop's copy ends where what
// reached the line ended.
struct GatheredLine {
  struct Piece {
    std::size_t sequence_size;
    std::size_t text_size;
  };
  std::string line;
  std::string local;
  std::vector<Piece> pieces;
  bool empty() const { return line.empty() && pieces.empty(); }
  void clear() {
    line.clear();
    local.clear();
    pieces.clear();
  }
};

// The kit's context: the caller's state and the links.
struct DoorIo {
  explicit DoorIo(DoorServices services_in);
  ~DoorIo();
  CallerInfo caller;
  LinkState link;
  GatheredLine gathered;
  // The directory CheckDirectory last found enterable in this run, with its
  // trailing backslash: the run sequence, the drop file and the welcome each
  // test the QuickBBS directory a moment apart, and it is asked once.
  std::string entered_directory;
  DoorServices services;
  std::unique_ptr<SerialPort> port;  // open for a remote caller once the drop file is read
};

}  // namespace natal

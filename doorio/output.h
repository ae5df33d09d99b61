// Output to the caller and to the local screen: SendText, SendLine,
// SendNewLine and SendBackspace send to a remote caller (with the watchdog
// before each byte on a modem line, before each text elsewhere) and write
// the local copy; the colour the caller's
// screen is in is kept in the link state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/palette.h"

namespace natal {

struct DoorIo;

// Output, in a colour; SendLine adds CR LF.
void SendText(DoorIo& io, TextColour colour, std::string_view text);
void SendLine(DoorIo& io, TextColour colour, std::string_view text);
void SendNewLine(DoorIo& io);
void SendBackspace(DoorIo& io);

// Writes what is gathered for a remote caller whose line only a write shows
// hung up (a socket, pty or pipe): there texts are gathered, each after its
// own watchdog check, and go in one write (their local copy with them)
// once 4096 bytes are gathered or when this is called. Whatever waits,
// reads a key or ends the run calls it first, so nothing the caller
// should see waits behind it.
void SendGathered(DoorIo& io);

// The ANSI colour sequence a change of colour sends to a caller with
// graphics: ESC [ 0;i;3f;4b m, or ESC [ i;5;3f;4b m for blink 1.
std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);

// Local-only plain program output ("Error occured"), not through the
// output operations: never sent to the caller.
void WriteLocal(DoorIo& io, std::string_view text);
void WriteLocalLine(DoorIo& io, std::string_view text);

}  // namespace natal
